// The metrics file a monitoring system reads: read back with a parser of the Prometheus text
// format, after runs that end well, with refusals and without reaching the service.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "Ponta.h"

namespace kiv::e2e {
namespace {

using teste::Comportamento;

// The samples of a text-format file by "name{labels}", each name with its HELP and TYPE lines
// before its first sample; a line that is none of those fails the test.
std::map<std::string, std::string> Amostras(const std::string& texto) {
  static const std::regex amostra(R"re(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(?:[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\]|\\.)*",?)*\}) (\S+))re");
  static const std::regex comentario(R"re(# (HELP|TYPE) ([a-zA-Z_:][a-zA-Z0-9_:]*) (.+))re");
  std::map<std::string, std::string> valores;
  std::map<std::string, std::set<std::string>> descritos;
  std::istringstream linhas(texto);
  for (std::string l; std::getline(linhas, l);) {
    std::smatch m;
    if (std::regex_match(l, m, comentario)) {
      descritos[m[2]].insert(m[1]);
      if (m[1] == "TYPE") {
        EXPECT_EQ(m[3], "gauge") << l;
      }
    } else if (std::regex_match(l, m, amostra)) {
      EXPECT_EQ(descritos[m[1]], (std::set<std::string>{"HELP", "TYPE"})) << l;
      EXPECT_TRUE(valores.emplace(m[1].str() + m[2].str(), m[3]).second) << "twice: " << l;
      size_t fim = 0;
      std::stod(m[3].str(), &fim);  // a number in the C locale's form
      EXPECT_EQ(fim, m[3].length()) << l;
    } else {
      ADD_FAILURE() << "not a line of the text format: " << l;
    }
  }
  EXPECT_EQ(texto.back(), '\n');
  return valores;
}

class Metricas : public PontaFirebird {};

TEST_F(Metricas, EachRunReplacesTheFileAndTheLastSuccessIsCarriedOver) {
  auto& servico = Servico();
  Banco({{"30", N310()}, {"46320", N400ComEvento()}});
  const std::string job = EscreverJob(NovoJob(servico.Url()));
  const std::string nome = std::filesystem::path(pasta.Caminho()).filename().string();  // job.xml: the folder's name
  const std::string arquivo = pasta / "kivxmlvw.prom";
  auto rodar = [&](const std::string& caminhoJob) {
    int status = -1;
    teste::Rodar("'" KIV_HOST_PATH "' --quiet --metricas '" + arquivo + "' '" + caminhoJob + "' 2>/dev/null", status);
    return status;
  };
  auto agora = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  auto quando = [](const std::string& valor) { return std::stoll(valor); };

  // Refused and failed: no success yet.
  servico.Enfileirar({Comportamento::Modo("rejeitar"), Comportamento::Modo("aceitar"), Comportamento::Modo("404")});
  const long long antes = agora();
  ASSERT_EQ(rodar(job), 3);
  auto m = Amostras(teste::LerArquivo(arquivo));
  const std::string j = "{job=\"" + nome + "\"}";
  EXPECT_EQ(m["kivxmlvw_last_run_selected" + j], "2");
  EXPECT_EQ(m["kivxmlvw_last_run_delivered{job=\"" + nome + "\",kind=\"E\"}"], "1");
  EXPECT_EQ(m["kivxmlvw_last_run_delivered{job=\"" + nome + "\",kind=\"C\"}"], "0");
  EXPECT_EQ(m["kivxmlvw_last_run_skipped" + j], "0");
  EXPECT_EQ(m["kivxmlvw_last_run_refused" + j], "1");
  EXPECT_EQ(m["kivxmlvw_last_run_failed" + j], "1");
  EXPECT_EQ(m["kivxmlvw_last_run_exit_status" + j], "3");
  EXPECT_GT(std::stod(m["kivxmlvw_last_run_duration_seconds" + j]), 0.0);
  EXPECT_LT(std::stod(m["kivxmlvw_last_run_duration_seconds" + j]), 60.0);
  EXPECT_GE(quando(m["kivxmlvw_last_run_timestamp_seconds" + j]), antes);
  EXPECT_LE(quando(m["kivxmlvw_last_run_timestamp_seconds" + j]), agora());
  EXPECT_EQ(m["kivxmlvw_last_success_timestamp_seconds" + j], "0");
  EXPECT_EQ(m.size(), 10u);
  struct stat info {};
  ASSERT_EQ(stat(arquivo.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u) << "the collector's user reads it";

  // All well: the last success is this run.
  ASSERT_EQ(rodar(job), 0);
  m = Amostras(teste::LerArquivo(arquivo));
  EXPECT_EQ(m["kivxmlvw_last_run_delivered{job=\"" + nome + "\",kind=\"E\"}"], "1");
  EXPECT_EQ(m["kivxmlvw_last_run_delivered{job=\"" + nome + "\",kind=\"C\"}"], "1");
  EXPECT_EQ(m["kivxmlvw_last_run_skipped" + j], "1");
  EXPECT_EQ(m["kivxmlvw_last_run_exit_status" + j], "0");
  const std::string sucesso = m["kivxmlvw_last_success_timestamp_seconds" + j];
  EXPECT_EQ(sucesso, m["kivxmlvw_last_run_timestamp_seconds" + j]);

  // The service unreachable: this run's status, and the last success kept from the file before.
  std::filesystem::remove_all(pasta / "Work");
  EscreverJob(NovoJob(servico.UrlFechada()));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_EQ(rodar(job), 4);
  m = Amostras(teste::LerArquivo(arquivo));
  EXPECT_EQ(m["kivxmlvw_last_run_exit_status" + j], "4");
  EXPECT_EQ(m["kivxmlvw_last_run_failed" + j], "3");
  EXPECT_EQ(m["kivxmlvw_last_success_timestamp_seconds" + j], sucesso);
  EXPECT_GT(quando(m["kivxmlvw_last_run_timestamp_seconds" + j]), quando(sucesso));

  // A job file of another name is labelled by it, quote and backslash escaped; nothing but the
  // file itself is left in the folder.
  const std::string outro = EscreverJob(NovoJob(servico.Url()), pasta / "loja \"1\"\\a.xml");
  ASSERT_EQ(rodar(outro), 0);
  m = Amostras(teste::LerArquivo(arquivo));
  EXPECT_EQ(m["kivxmlvw_last_run_exit_status{job=\"loja \\\"1\\\"\\\\a\"}"], "0");
  for (const auto& f : std::filesystem::directory_iterator(pasta.Caminho()))
    EXPECT_EQ(f.path().filename().string().find("kivxmlvw.prom."), std::string::npos) << "a temporary file left: " << f.path();
}

}  // namespace
}  // namespace kiv::e2e
