// The check mode: a job file, its database, its command and its service, each fault named on its
// own line with the status of what failed, and nothing delivered or written.
#include <filesystem>
#include <functional>

#include "Ponta.h"

namespace kiv::e2e {
namespace {

// Every case shares this test's one folder, service and database; the loop resets only the
// service's record between cases.
class Verificacao : public PontaFirebird {};

TEST_F(Verificacao, EachFaultOfAJobGivesItsLineAndStatusAndNothingIsDelivered) {
  auto& servico = Servico();
  // Two rows are seeded, so each passing case must report "command: 2 rows".
  Banco({{"30", N310()}, {"46320", N400ComEvento()}});
  auto trocar = [](const std::string& de, const std::string& para) {
    return [de, para](const std::string& texto) { return SubstituirTodos(texto, de, para, false); };
  };
  // Leaves the written job as it is, for cases that change only Job fields.
  const std::function<std::string(const std::string&)> igual = [](const std::string& t) { return t; };
  // A case first changes the Job with ajustar, then rewrites its written text with editar, and
  // expects the run with flag to end with status (0 well, 1 job, database or command fault, 4 dead
  // service).
  const struct Caso {
    const char* nome;
    std::function<void(Job&)> ajustar;
    std::function<std::string(const std::string&)> editar;  // the job file's text
    const char* flag;
    int status;
    std::string linha;  // a line of the output that begins so
  } casos[] = {
      {"all well", [](Job&) {}, igual, "--verificar", 0, "kivxmlvw: all well (exit status 0)"},
      // What a run reads is known, whatever the letter case of the namespace's URI.
      {"the optional elements, the namespace in capitals", [](Job&) {},
       [](const std::string& t) {
         // The inner replacement capitalises the namespace; the outer adds two optional elements,
         // which must still be accepted.
         return SubstituirTodos(SubstituirTodos(t, "urn:kivxmlvw:selecao", "URN:KIVXMLVW:SELECAO", false), "</Url>",
                                "</Url><Simultaneas>2</Simultaneas><Certificado></Certificado>", false);
       },
       "--verificar", 0, "kivxmlvw: all well (exit status 0)"},
      {"a misspelt element", [](Job&) {}, trocar("</Url>", "</Url><Simultaneos>4</Simultaneos>"), "--check", 1,
       "job file: unknown element Destino/Soap/Simultaneos (line 8)"},
      {"a missing required element", [](Job&) {}, trocar("<Dados>XML</Dados>", ""), "--verificar", 1,
       "job file: missing required element Origem/Result/Dados"},
      {"a wrong namespace", [](Job&) {}, trocar("urn:kivxmlvw:selecao", "urn:kivxmlvw:selecoes"), "--verificar", 1,
       "job file: the root element Selecao is in the namespace \"urn:kivxmlvw:selecoes\", not \"urn:kivxmlvw:selecao\""},
      {"a wrong database path", [&](Job& j) { j.dataBase = pasta / "outro.fdb"; }, igual, "--verificar", 1,
       "database: FIREBIRD " + (pasta / "outro.fdb") + " cannot be opened: "},
      {"a missing column", [](Job& j) { j.dados = "XMLNFE"; }, igual, "--verificar", 1,
       "command: the column \"XMLNFE\" of Origem/Result/Dados is not in its result (ID, NUMERO, XML)"},
      {"a dead service", [&](Job& j) { j.url = servico.UrlFechada(); }, igual, "--verificar", 4,
       "service: GET " + servico.UrlFechada() + " failed after "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Clears the recorded requests, so the GET check and the request count below see only this
    // case.
    servico.Limpar();
    Job j = NovoJob(servico.Url());
    c.ajustar(j);
    const std::string job = EscreverJob(j);
    // The edit applies to the text already written, so fields set by ajustar survive it.
    teste::EscreverArquivo(job, c.editar(teste::LerArquivo(job)));
    int status = -1;
    // The leading newline lets a match on "\n" + line also hit the first line; 2>&1 puts standard
    // error in the same text.
    const std::string saida = "\n" + teste::Rodar("'" KIV_HOST_PATH "' " + std::string(c.flag) + " '" + job + "' 2>&1", status);
    EXPECT_EQ(status, c.status) << saida;
    EXPECT_NE(saida.find("\n" + c.linha), std::string::npos) << saida;
    EXPECT_NE(saida.find("(exit status " + std::to_string(c.status) + ")\n"), std::string::npos) << saida;
    // A check may only probe with GET; a POST would be a delivery.
    for (const auto& q : servico.Requisicoes()) EXPECT_EQ(q.metodo, "GET") << "a check delivers nothing";
    EXPECT_FALSE(teste::Existe(pasta / "Work")) << "a check writes no register";
    if (c.status == 0) {
      EXPECT_NE(saida.find("\ncommand: SELECT ID, NUMERO, XML FROM NFE ORDER BY ID\n"), std::string::npos) << saida;
      EXPECT_NE(saida.find("\ncommand: 2 rows\n"), std::string::npos) << saida;
      EXPECT_NE(saida.find("\nservice: GET " + servico.Url() + " answered HTTP 200 in "), std::string::npos) << saida;
      // Exactly one request reached the service: the check's own GET.
      EXPECT_EQ(servico.Estado().requisicoes, 1);
    }
  }
}

}  // namespace
}  // namespace kiv::e2e
