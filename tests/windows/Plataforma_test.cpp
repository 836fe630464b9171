// The platform's Windows side under Wine: wide paths with accented folder names, the crash-safe
// replacement and the appended journal, LockFileEx's bounded wait, the system's code pages
// without look-alike replacements, and the regional settings of the process's locale.
#include <gtest/gtest.h>

#include <chrono>
#include <system_error>

#include "platform/Arquivos.h"
#include "platform/PaginaCodigo.h"
#include "platform/Regional.h"
#include "support/Ambiente.h"

namespace {

using namespace kiv::plataforma;
using kiv::teste::PastaTemporaria;

TEST(ArquivosWindows, FilesUnderAccentedFoldersAreReplacedReadAndRemoved) {
  PastaTemporaria raiz;
  const std::string pasta = raiz / "Ação/Configuração";
  CriarPastas(pasta);
  CriarPastas(pasta);  // an existing folder is fine
  const std::string arquivo = pasta + "/NfeEnvVW_20121215.xml";
  EXPECT_FALSE(LerSeExistir(arquivo));
  SubstituirArquivo(arquivo, "primeiro");
  SubstituirArquivo(arquivo, "segundo, inteiro");
  EXPECT_EQ(LerSeExistir(arquivo), "segundo, inteiro");
  EXPECT_TRUE(Existe(arquivo));
  // A writer killed half-way left its temporary file; the next writer removes it, and only it.
  kiv::teste::EscreverArquivo(arquivo + ".77.00ab.tmp", "meio");
  kiv::teste::EscreverArquivo(pasta + "/outro.tmp", "de outro");
  EXPECT_EQ(RemoverTemporariosAbandonados(arquivo), 1u);
  EXPECT_TRUE(Existe(pasta + "/outro.tmp"));
  EXPECT_GT(EspacoLivre(pasta), 0u);
  RemoverArquivo(arquivo);
  RemoverArquivo(arquivo);  // nothing there is fine
  EXPECT_FALSE(Existe(arquivo));
  // A folder is no file to read.
  EXPECT_THROW(LerSeExistir(pasta), std::system_error);
}

TEST(ArquivosWindows, TheJournalAppendsWholeRecordsAndEmptiesAgain) {
  PastaTemporaria raiz;
  const std::string diario = raiz / "Diário.jrn";
  {
    ArquivoDeAcrescimo a(diario);
    a.Reservar(64 * 1024);
    a.Anexar("E 1\n");
    a.Anexar("C 2\n");
    a.Sincronizar();
    EXPECT_EQ(LerSeExistir(diario), "E 1\nC 2\n");  // the reserved room is not part of the file
  }
  ArquivoDeAcrescimo b(diario);  // opened again: appends after what is there
  b.Anexar("E 3\n");
  EXPECT_EQ(LerSeExistir(diario), "E 1\nC 2\nE 3\n");
  b.Esvaziar();
  b.Anexar("E 4\n");
  EXPECT_EQ(LerSeExistir(diario), "E 4\n");
}

TEST(ArquivosWindows, ALockHeldElsewhereEndsTheWaitAtItsLimit) {
  PastaTemporaria raiz;
  const std::string trava = raiz / "registro.lock";
  {
    TravaExclusiva primeira(trava);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_THROW(TravaExclusiva(trava, std::chrono::milliseconds(200)), TravaOcupada);
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(200));
  }
  TravaExclusiva depois(trava, std::chrono::milliseconds(200));  // released with its holder
}

TEST(PaginaCodigoWindows, TheSystemsCodePagesConvertWithoutLookAlikes) {
  const std::string padrao = NomePaginaCodigo();
  EXPECT_EQ(padrao.rfind("WINDOWS-", 0), 0u) << padrao;
  struct Caso {
    const char* pagina;
    std::string utf8, ansi;
  } casos[] = {
      {"ISO-8859-1", "não", "n\xE3o"},
      {"WINDOWS-1250", "łódź", "\xB3\xF3" "d\x9F"},
      // Ω has no place in either: "?", never the look-alike "O".
      {"ISO-8859-1", "Ω", "?"},
      {"WINDOWS-1250", "Ω", "?"},
  };
  for (const auto& c : casos) {
    FixarPaginaCodigo(c.pagina);
    EXPECT_EQ(ParaAnsi(c.utf8), c.ansi) << c.pagina << " " << c.utf8;
    if (c.ansi != "?") {
      EXPECT_EQ(DeAnsi(c.ansi), c.utf8) << c.pagina;
    }
  }
  FixarPaginaCodigo(padrao);
  EXPECT_EQ(DeCharset("\xE7\xE3", "ISO-8859-1"), "çã");
  EXPECT_FALSE(DeCharset("x", "NO-SUCH-CHARSET"));
}

TEST(RegionalWindows, TheUsersSettingsComeFromTheLocale) {
  // The test program runs with LC_ALL=pt_BR.UTF-8, which Wine takes as the user's locale.
  const ConfiguracaoRegional r = Regional();
  EXPECT_EQ(r.separadorDecimal, ",");
  EXPECT_EQ(r.separadorData, "/");
  EXPECT_EQ(r.formatoDataCurta, "dd/MM/yyyy");
  EXPECT_EQ(r.separadorHora, ":");
  EXPECT_EQ(FormatarDataCurta({2012, 3, 5}, r), "05/03/2012");
}

}  // namespace
