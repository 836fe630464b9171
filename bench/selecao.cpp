// Time and memory of opening a selection: every row read whole into memory, through the Firebird
// client (an embedded database file) and through ODBC (SQLite's driver). Rows are real invoices
// (~10 KB) and a few 2 MB documents.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "comum/Texto.h"
#include "db/KIVConexao.h"
#include "db/SessaoOdbc.h"
#include "support/Ambiente.h"
#include "support/BancoFirebird.h"

namespace {

using Relogio = std::chrono::steady_clock;

// Resident memory now, in MB.
double MemoriaMb() {
  long paginas = 0, residentes = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &paginas, &residentes) != 2) residentes = 0;
    std::fclose(f);
  }
  // statm's second field counts resident pages, so multiplying by the page size in MB gives
  // resident memory; for example, 25600 pages of 4096 bytes come to 100 MB. A failed read leaves
  // residentes at 0, which reports 0 MB.
  return residentes * (sysconf(_SC_PAGESIZE) / 1048576.0);
}

// Pads the document past 2 MB by inserting an XML comment before its last closing tag, so the text
// stays a well-formed document. The document must hold a "</".
std::string Grande(const std::string& doc) {
  std::string obs = "<!-- ";
  while (obs.size() < 2 * 1024 * 1024) obs += "Peça de reposição ação ";
  std::string g = doc;
  g.insert(g.rfind("</"), obs + "-->");
  return g;
}

template <typename F>
void Medir(const char* nome, F&& consultar) {
  const double antes = MemoriaMb();
  const auto t0 = Relogio::now();
  // Only the query is timed and bracketed by the memory readings. The rows are walked afterwards
  // to count bytes, so walking adds nothing to the reported time or memory.
  kiv::db::Conjunto c = consultar();
  const double s = std::chrono::duration<double>(Relogio::now() - t0).count();
  const double depois = MemoriaMb();
  size_t bytes = 0;
  for (c.Primeiro(); !c.Eof(); c.Proximo()) bytes += c.Campo("XML").size();
  std::printf("%-30s %5zu rows %6.1f MB in %6.3f s  %7.1f MB/s  %7.0f rows/s  selection holds %6.1f MB resident\n",
              nome, c.ContaRegistros(), bytes / 1048576.0, s, bytes / 1048576.0 / s, c.ContaRegistros() / s,
              depois - antes);
}

}  // namespace

int main() {
  const std::string doc = kiv::teste::LerArquivo(kiv::teste::Fixture("nfeProc-4.00-indented.xml"));
  const std::string grande = Grande(doc);
  // Both databases hold the same 5020 rows: 5000 invoices followed by 20 large documents, numbered
  // on from 5000.
  constexpr int kNotas = 5000;
  constexpr int kGrandes = 20;
  kiv::teste::PastaTemporaria pasta;

  {
    // The block ends banco's lifetime before the file is opened again below.
    kiv::teste::BancoFirebird banco(pasta / "bench.fdb");
    banco.Executar("CREATE TABLE NOTAS (NUM INTEGER, XML BLOB SUB_TYPE TEXT CHARACTER SET UTF8)");
    std::vector<kiv::teste::BancoFirebird::Valores> linhas;
    for (int i = 0; i < kNotas; ++i) linhas.push_back({std::to_string(i), doc});
    for (int i = 0; i < kGrandes; ++i) linhas.push_back({std::to_string(kNotas + i), grande});
    banco.Inserir("NOTAS", {"NUM", "XML"}, linhas);
  }
  {
    // Opened as a FIREBIRD job opens it.
    const auto conexao = kiv::db::TBD::CriarConexaoFirebird(pasta / "bench.fdb", "SYSDBA", "masterkey");
    auto sessao = kiv::db::SessaoFirebird::Abrir(kiv::db::ParametrosFirebirdDe(*conexao));
    Medir("Firebird embedded, BLOB TEXT", [&] { return sessao->Consultar("SELECT NUM, XML FROM NOTAS"); });
  }
  {
    auto sessao = kiv::db::AbrirSessaoOdbc("DRIVER=SQLite3;Database=" + pasta / "bench.db", {});
    sessao->Executar("CREATE TABLE NOTAS (NUM INTEGER, XML TEXT)");
    // BEGIN and COMMIT put all 5020 inserts in one transaction.
    sessao->Executar("BEGIN");
    // Each text is quoted once, outside the insert loops, and the quoted copy is reused for every
    // row.
    const std::string ld = kiv::Aspas(doc), lg = kiv::Aspas(grande);
    for (int i = 0; i < kNotas; ++i)
      sessao->Executar("INSERT INTO NOTAS VALUES (" + std::to_string(i) + ", " + ld + ")");
    for (int i = 0; i < kGrandes; ++i)
      sessao->Executar("INSERT INTO NOTAS VALUES (" + std::to_string(kNotas + i) + ", " + lg + ")");
    sessao->Executar("COMMIT");
    Medir("ODBC (SQLite3 driver), TEXT", [&] { return sessao->Consultar("SELECT NUM, XML FROM NOTAS"); });
  }
}
