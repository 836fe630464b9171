// The day's pending list: each refusal and failed delivery is appended beside the day's register,
// and `--pendentes` lists what the register does not hold yet, with the last reason.
#include <filesystem>
#include <regex>

#include "Ponta.h"

namespace kiv::e2e {
namespace {

using teste::Comportamento;

class Pendentes : public PontaFirebird {
 protected:
  // The day's pending file, the only one of the Work folder ("" when there is none).
  std::string Arquivo() const {
    std::string achado;
    for (const auto& f : std::filesystem::directory_iterator(pasta / "Work"))
      if (f.path().filename().string().rfind("NfePendVW_", 0) == 0) {
        EXPECT_TRUE(achado.empty()) << "two pending files";
        achado = f.path().string();
      }
    return achado;
  }
  // The listing of --pendentes, each line without the time of the attempt (checked to be one).
  Linhas Listar(const std::string& argumentos, int& status) {
    const std::string saida = teste::Rodar("'" KIV_HOST_PATH "' --pendentes " + argumentos + " 2>/dev/null", status);
    static const std::regex linha(R"((\S*) ([EC]) \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d (.*))");
    Linhas r;
    for (size_t p = 0, q; (q = saida.find('\n', p)) != std::string::npos; p = q + 1) {
      std::smatch m;
      const std::string l = saida.substr(p, q - p);
      if (std::regex_match(l, m, linha))
        r.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
      else
        ADD_FAILURE() << "not a pending line: " << l;
    }
    return r;
  }
};

TEST_F(Pendentes, RefusalsAndFailuresStayListedUntilALaterAcceptance) {
  auto& servico = Servico();
  // Three deliveries: an invoice (K310), then an invoice with its cancellation (K400 E and C).
  Banco({{"30", N310()}, {"46320", N400ComEvento()}});
  const std::string job = EscreverJob(NovoJob(servico.Url()));
  const std::string nao = "Nfe não enviada - ";
  Comportamento aspas = Comportamento::Modo("rejeitar");
  aspas.mensagem = "Rejeição: \"aspas\" e \\ barra";
  const std::string k404 = "Not Found (404) - '" + servico.Url() + "'";

  // First run: K310 refused, K400 accepted as an invoice, its cancellation failed.
  servico.Enfileirar({aspas, Comportamento::Modo("aceitar"), Comportamento::Modo("404")});
  ASSERT_EQ(Rodar(job).status, 3);
  const std::string arquivo = Arquivo();
  ASSERT_FALSE(arquivo.empty());
  // Beside the register of the run's day, named by the same day.
  const std::string nome = std::filesystem::path(arquivo).filename().string(), dia = nome.substr(10, 8);
  EXPECT_EQ(nome, "NfePendVW_" + dia + ".jsonl");
  EXPECT_TRUE(teste::Existe(pasta / ("Work/NfeEnvVW_" + dia + ".xml")));
  // One JSON object a line; the quote and the backslash of the service's message escaped.
  const std::string texto = teste::LerArquivo(arquivo);
  static const std::regex objeto(R"re(\{"hora":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d","chave":"([^"]*)","tipo":"([EC])","motivo":"(.*)"\})re");
  Linhas objetos;
  for (size_t p = 0, q; (q = texto.find('\n', p)) != std::string::npos; p = q + 1) {
    std::smatch m;
    const std::string l = texto.substr(p, q - p);
    ASSERT_TRUE(std::regex_match(l, m, objeto)) << l;
    objetos.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
  }
  EXPECT_EQ(objetos, (Linhas{K310 + " E Cod.[215] - Desc.[" + nao + "Rejeição: \\\"aspas\\\" e \\\\ barra]",
                             K400 + " C " + k404}));
  int status = -1;
  EXPECT_EQ(Listar("'" + job + "'", status),
            (Linhas{K310 + " E Cod.[215] - Desc.[" + nao + "Rejeição: \"aspas\" e \\ barra]", K400 + " C " + k404}));
  EXPECT_EQ(status, 0);

  // Second run: K310 accepted, which clears it; the cancellation refused, with its new reason.
  servico.Enfileirar({Comportamento::Modo("aceitar"), Comportamento::Modo("rejeitar")});
  ASSERT_EQ(Rodar(job).status, 3);
  EXPECT_EQ(Listar("'" + job + "'", status),
            (Linhas{K400 + " C Cod.[215] - Desc.[" + nao + "Rejeição: falha no schema XML]"}));

  // Third run: the cancellation accepted; nothing is pending, and the file kept every attempt.
  ASSERT_EQ(Rodar(job).status, 0);
  EXPECT_EQ(Listar("'" + job + "'", status), Linhas{});
  EXPECT_EQ(status, 0);
  const std::string depois = teste::LerArquivo(arquivo);
  EXPECT_EQ(std::count(depois.begin(), depois.end(), '\n'), 3);
  EXPECT_EQ(Registro(), (Pares{{K310, "E"}, {K400, "E"}, {K400, "C"}}));

  // Another day has its own file: none here.
  EXPECT_EQ(Listar("--data 2001-02-03 '" + job + "'", status), Linhas{});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(servico.Estado().requisicoes, 6) << "listing delivers nothing";
}

}  // namespace
}  // namespace kiv::e2e
