// What the host program reads from a run's log: the exit status and the summary's counts, from
// the run's own lines only, never from the document texts the log carries.
#include "LeituraLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kiv::hospedeiro::LerLog;
using kiv::hospedeiro::ResumoExecucao;
using Entradas = std::vector<std::string>;

// A document text as the run holds it: every line followed by CR LF.
std::string Doc(const Entradas& linhas) {
  // Each line gets CR LF appended, including the last one, so an empty list gives an empty text
  // and a list holding one empty string gives just CR LF.
  std::string t;
  for (const auto& l : linhas) t += l + "\r\n";
  return t;
}
// A processed invoice with its protocol. The cases read it as one document that can only go as an
// invoice.
const std::string kNfe = Doc({"<?xml version=\"1.0\"?>", "<nfeProc><NFe/><protNFe><infProt Id=\"1\"/></protNFe></nfeProc>"});
// The invoice followed by an event process. In the cases, a row holding this can go twice: once as
// an invoice and once as a cancellation.
const std::string kNfeEvento = kNfe + Doc({"<procEventoNFe><evento/></procEventoNFe>"});
// Carries the veicProd tag, and its infProt sits outside protNFe. Only the Informix cases use it.
const std::string kVeiculo = Doc({"<nfeProc><NFe><veicProd/></NFe><infProt/></nfeProc>"});
// Lines inside a document that read like the run's own.
const std::string kNfeComErro = Doc({"<nfeProc>", "Erro ao executar pacote: no documento", "Erro: Ao ler configuração - x",
                                     "Nfe ENVIO: K - Transmissão SOAP: Cod.[215] - Desc.[x]", "", "Localizou 9 notas",
                                     "<protNFe><infProt/></protNFe>", "</nfeProc>"});

// The framed log of a run's entries.
std::string Log(const Entradas& entradas) {
  // The leading CR LF, the 51 dashes and the start line make the frame. The later tests expect the
  // start line to set emoldurado and give dataInicio.
  std::string t = "\r\n" + std::string(51, '-') + "\r\nIniciando transferência de arquivos: 11-12-2026 23:59\r\n";
  for (const auto& e : entradas) t += e + "\r\n";
  // The end line closes the frame. When a log is cut before it ("a log cut short"), the expected
  // status is 1.
  return t + "Finalizando transferência de arquivos: 12-12-2026 00:01\r\n";
}

// Takes the left list by value and appends the right one, so named lists such as kMemoria stay
// unchanged when cases are built as sums of entries.
Entradas operator+(Entradas a, const Entradas& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// These lines open the in-memory path. The file path opens with "Preparando gravação dos arquivos"
// instead (see arquivos in the first test).
const Entradas kMemoria = {"Comando SELECT: [SELECT XML FROM NFE]", "preparando para gerar dados em memória"};
// The cases expect selecionadas to equal n. For example, Localizou(2) gives 2, even when a row is
// unreadable or a stop follows.
Entradas Localizou(int n) { return {"Localizou " + std::to_string(n) + " notas"}; }

// A row on the in-memory path: its document and diagnostic block.
Entradas Linha(const std::string& doc, bool registradaE, const std::string& banco = "FIREBIRD") {
  // Index 6 is the Chave line, which linhaDe replaces in the second test. The "NFE tipo E" flag
  // marks the row's invoice as already in the register. With kNfeEvento, the cases tell the kinds
  // apart by how many Envio blocks follow: none with True counts two already sent, one with True
  // delivers the cancellation, and one with False delivers the invoice.
  return {"Montou xml em memória: " + doc, "Banco: " + banco, "---- Dados do xml ----", "      Tag <infProt: 9",
          "      Tag <veicProd: 0", "      Tag <procCancNFe: 0", "      Chave: K",
          std::string("      NFE tipo E: ") + (registradaE ? "True" : "False"), "---- fim dados xml----"};
}
// A row on the file path: its names, document and diagnostic block.
Entradas LinhaArquivo(const std::string& nome, const std::string& doc, bool registradaC, bool registradaE) {
  // Lists the invoice file (e_) and cancellation file (c_) names, then flags for both kinds. The
  // cases then match sent files to kinds in the order the files were listed.
  return {"Montou nome do arquivo[d/e_" + nome + "] e [d/c_" + nome + "]", "Montou xml em memória: " + doc,
          "---- Dados do xml ----", "      Tag <infProt: 9", "      Tag <procEventoNFe: 0", "      Chave: K",
          std::string("      NFE tipo C: ") + (registradaC ? "True" : "False"),
          std::string("      NFE tipo E: ") + (registradaE ? "True" : "False"), "---- fim dados xml----"};
}
// The outcome is the third line. The cases count it as a refusal when the description starts with
// "Nfe não enviada - ", even with an empty code. A code of 100 with "ok" followed by a line
// beginning "Erro" still counts as delivered.
Entradas Envio(const std::string& codigo = "100", const std::string& descricao = "Lote recebido com sucesso") {
  return {"Enviando Nfe: K", "Url: http://ws/x",
          "Nfe ENVIO: K - Transmissão SOAP: Cod.[" + codigo + "] - Desc.[" + descricao + "]"};
}
// On the file path, this load line carries the document in the same way "Montou xml em memória"
// does.
Entradas Carregado(const std::string& doc) { return {"Arquivo Carregado: " + doc, "Banco: FIREBIRD"}; }

// Fields follow the order of the cases' brace initializers. parada defaults to empty and registro
// to true. Only the stops before the register opens, an unframed log and an empty log set registro
// false.
struct Esperado {
  int status;
  long selecionadas, nfe, cancelamento, jaEnviadas, recusadas, falhas;
  std::string parada = "";
  bool registro = true;
};

struct Caso {
  const char* nome;
  std::string log;
  Esperado e;
};

TEST(LeituraLog, StatusAndCountsComeFromTheRunsOwnLines) {
  // A refusal's description starts with this prefix.
  const std::string nao = "Nfe não enviada - ";
  // A stop line. Each case that ends on it expects status 1, with this exact text as parada.
  const std::string sinal = "Erro: Execução interrompida pelo sinal SIGTERM";
  // A failure to write the register after a refusal. It turns an expected status 3 into a stop
  // with status 1, while the refusal stays counted.
  const std::string gravar = "Erro ao executar pacote: Registro de enviados Work/x.xml não pode ser gravado: No space";
  // Opens the file path with three rows found, so every file case expects selecionadas 3, whatever
  // the rows listed.
  const Entradas arquivos = {"Comando SELECT: [SELECT XML FROM NFE]", "Preparando gravação dos arquivos",
                             "Criou máscara [@N@] [N]", "Localizou 3 notas"};
  // Columns: status, selected, invoices, cancellations, already sent, refused, failed. The cases
  // expect 0 when nothing went wrong and 1 for stops or a missing end line. They expect 3 when a
  // refusal, unreadable row or row failure sits beside any answer from the service. They expect 4
  // when deliveries failed and none reached the service, as with a bad address or connection
  // failures.
  const Caso casos[] = {
      // in-memory path
      {"an invoice and its cancellation accepted", Log(kMemoria + Localizou(1) + Linha(kNfeEvento, false) + Envio() + Envio()),
       {0, 1, 1, 1, 0, 0, 0}},
      {"document lines that read like the run's own", Log(kMemoria + Localizou(1) + Linha(kNfeComErro, false) + Envio()),
       {0, 1, 1, 0, 0, 0, 0}},
      {"an empty document", Log(kMemoria + Localizou(1) + Linha("", false) + Envio()), {0, 1, 1, 0, 0, 0, 0}},
      {"both kinds already registered", Log(kMemoria + Localizou(1) + Linha(kNfeEvento, true)), {0, 1, 0, 0, 2, 0, 0}},
      {"the invoice registered, the cancellation goes", Log(kMemoria + Localizou(1) + Linha(kNfeEvento, true) + Envio()),
       {0, 1, 0, 1, 1, 0, 0}},
      {"the cancellation registered, the invoice goes", Log(kMemoria + Localizou(1) + Linha(kNfeEvento, false) + Envio()),
       {0, 1, 1, 0, 1, 0, 0}},
      {"an invoice registered", Log(kMemoria + Localizou(2) + Linha(kNfe, true) + Linha(kNfe, false) + Envio()),
       {0, 2, 1, 0, 1, 0, 0}},
      {"Informix: a vehicle invoice goes as E",
       Log(kMemoria + Localizou(2) + Linha(kVeiculo, false, "INFORMIX") + Entradas{"Entrou teste informix"} + Envio() +
           Linha(kVeiculo, true, "INFORMIX")),
       {0, 2, 1, 0, 1, 0, 0}},
      {"Informix: a registered row that would not go anyway", Log(kMemoria + Localizou(1) + Linha(kNfeEvento, true, "INFORMIX")),
       {0, 1, 0, 0, 0, 0, 0}},
      {"refused", Log(kMemoria + Localizou(1) + Linha(kNfe, false) + Envio("215", nao + "Rejeição")), {3, 1, 0, 0, 0, 1, 0}},
      {"refused with an empty code", Log(kMemoria + Localizou(1) + Linha(kNfe, false) + Envio("", nao)), {3, 1, 0, 0, 0, 1, 0}},
      {"a service message whose second line begins with Erro",
       Log(kMemoria + Localizou(2) + Linha(kNfe, false) + Envio("215", nao + "linha um\r\nErro no schema") +
           Linha(kNfe, false) + Envio("100", "ok\r\nErro: nenhum")),
       {3, 2, 1, 0, 0, 1, 0}},
      {"a failed exchange",
       Log(kMemoria + Localizou(1) + Linha(kNfeEvento, false) +
           Entradas{"Enviando Nfe: K", "Url: u", "Erro ao executar transmissão SOAP: Failed to connect"} + Envio()),
       {3, 1, 0, 1, 0, 0, 1}},
      {"an address refused before the exchange",
       Log(kMemoria + Localizou(1) + Linha(kNfe, false) + Entradas{"Erro ao executar transmissão SOAP: Invalid url 'x'"}),
       {4, 1, 0, 0, 0, 0, 1}},
      {"every delivery failed on the way, and a row was unreadable",
       Log(kMemoria + Localizou(2) + Entradas{"Erro ao ler NFe - Field 'XML' not found"} + Linha(kNfeEvento, false) +
           Entradas{"Enviando Nfe: K", "Url: u", "Erro ao executar transmissão SOAP: Failed to connect", "Enviando Nfe: K",
                    "Url: u", "Erro ao executar transmissão SOAP: Not Found (404) - 'u'"}),
       {4, 2, 0, 0, 0, 0, 3}},
      {"a refusal is an answer: the service was reached",
       Log(kMemoria + Localizou(2) + Linha(kNfe, false) + Entradas{"Enviando Nfe: K", "Url: u",
                                                                    "Erro ao executar transmissão SOAP: timed out"} +
           Linha(kNfe, false) + Envio("215", nao)),
       {3, 2, 0, 0, 0, 1, 1}},
      {"failures of rows alone, no delivery attempted",
       Log(kMemoria + Localizou(1) + Linha(kNfeEvento, false) + Entradas{"Erro de envio de XML Soap : x"}),
       {3, 1, 0, 0, 0, 0, 1}},
      {"an unreadable row", Log(kMemoria + Localizou(2) + Entradas{"Erro ao ler NFe - Field 'XML' not found"} +
                                 Linha(kNfe, false) + Envio()),
       {3, 2, 1, 0, 0, 0, 1}},
      // stops
      {"the configuration", Log({"Erro: Ao ler configuração - No such file"}),
       {1, 0, 0, 0, 0, 0, 0, "Erro: Ao ler configuração - No such file", false}},
      {"the register set-up", Log({"Erro ao executar pacote: Pasta Work não pode ser criada"}),
       {1, 0, 0, 0, 0, 0, 0, "Erro ao executar pacote: Pasta Work não pode ser criada", false}},
      {"nothing selected", Log({"Comando SELECT: [SELECT XML FROM NFE]", "Aviso: sem movimento para o periodo."}),
       {0, 0, 0, 0, 0, 0, 0}},
      {"a stop signal after a delivery", Log(kMemoria + Localizou(2) + Linha(kNfe, false) + Envio() + Entradas{sinal}),
       {1, 2, 1, 0, 0, 0, 0, sinal}},
      {"a stop signal right after a document", Log(kMemoria + Localizou(2) + Entradas{"Montou xml em memória: " + kNfe, sinal}),
       {1, 2, 0, 0, 0, 0, 0, sinal}},
      {"the register's last write after refusals", Log(kMemoria + Localizou(1) + Linha(kNfe, false) + Envio("215", nao) + Entradas{gravar}),
       {1, 1, 0, 0, 0, 1, 0, gravar}},
      {"no frame", "\r\nErro ao executar pacote: sem memória\r\n", {1, 0, 0, 0, 0, 0, 0, "Erro ao executar pacote: sem memória", false}},
      {"no log", "", {1, 0, 0, 0, 0, 0, 0, "", false}},
      {"a log cut short", Log(kMemoria + Localizou(1) + Linha(kNfe, false) + Envio()).substr(0, 300),
       {1, 1, 0, 0, 0, 0, 0}},
      // file path: the kinds of the sent files follow the order they were listed in
      {"files: an invoice and cancellation pair whose cancellation file failed",
       Log(arquivos + LinhaArquivo("1", kNfeEvento, false, false) +
           Entradas{"Entrou teste 1", "Erro ao gerar o arquivo <d/e_1> - Cannot create file \"d/c_1\". Is a directory"} +
           LinhaArquivo("2", kNfeEvento, false, true) + Entradas{"Entrou teste 2"} + LinhaArquivo("3", kNfe, false, true) +
           Entradas{"Preparando para enviar arquivos. 2 arquivos a serem enviados"} + Carregado(kNfeEvento) + Envio() +
           Carregado(kNfeEvento) + Envio("215", nao)),
       {3, 3, 1, 0, 2, 1, 1}},
      {"files: the invoice file of a pair failed",
       Log(arquivos + LinhaArquivo("1", kNfeEvento, false, false) +
           Entradas{"Entrou teste 1", "Erro ao gerar o arquivo <d/e_1> - Cannot create file \"d/e_1\". Permission denied"} +
           LinhaArquivo("2", kNfeEvento, true, true) + LinhaArquivo("3", kNfe, false, false) + Entradas{"Entrou teste 3"} +
           Entradas{"Preparando para enviar arquivos. 1 arquivos a serem enviados"} + Carregado(kNfeComErro) + Envio()),
       {3, 3, 1, 0, 2, 0, 1}},
      {"files: a cancellation already registered", Log(arquivos + LinhaArquivo("1", kNfeEvento, true, false) +
                                                       Entradas{"Entrou teste 3", "Preparando para enviar arquivos. 1 arquivos a serem enviados"} +
                                                       Carregado(kNfeEvento) + Envio()),
       {0, 3, 1, 0, 1, 0, 0}},
      {"files: nothing to send", Log(arquivos + LinhaArquivo("1", kNfe, false, true) + Entradas{"Não há NFe a ser enviada."}),
       {0, 3, 0, 0, 1, 0, 0}},
      {"files: a listed file gone", Log(arquivos + LinhaArquivo("1", kNfe, false, false) +
                                        Entradas{"Entrou teste 3", "Preparando para enviar arquivos. 1 arquivos a serem enviados",
                                                 "Erro ao executar transmissão SOAP: Cannot open file \"d/e_1\""}),
       {4, 3, 0, 0, 0, 0, 1}},
      {"a stop after deliveries that failed on the way",
       Log(kMemoria + Localizou(2) + Linha(kNfe, false) +
           Entradas{"Enviando Nfe: K", "Url: u", "Erro ao executar transmissão SOAP: Failed to connect", sinal}),
       {1, 2, 0, 0, 0, 0, 1, sinal}},
  };
  for (const auto& c : casos) {
    // Names the case in every failure message, since all cases share the same assertions.
    SCOPED_TRACE(c.nome);
    const ResumoExecucao r = LerLog(c.log);
    EXPECT_EQ(r.status, c.e.status);
    EXPECT_EQ(r.selecionadas, c.e.selecionadas);
    EXPECT_EQ(r.entreguesNFe, c.e.nfe);
    EXPECT_EQ(r.entreguesCancelamento, c.e.cancelamento);
    EXPECT_EQ(r.jaEnviadas, c.e.jaEnviadas);
    EXPECT_EQ(r.recusadas, c.e.recusadas);
    EXPECT_EQ(r.falhas, c.e.falhas);
    EXPECT_EQ(r.parada, c.e.parada);
    EXPECT_EQ(r.registroAberto, c.e.registro);
  }
}

// What a run left undelivered, for the pending list, and the reason the summary names.
TEST(LeituraLog, EachRefusalAndFailedDeliveryIsKeptWithItsKeyKindAndReason) {
  const std::string nao = "Nfe não enviada - ";
  // Builds a delivery with its own key and outcome line, so each pending entry can be told apart
  // by key.
  auto envio = [](const std::string& chave, const std::string& desfecho) {
    return Entradas{"Enviando Nfe: " + chave, "Url: http://ws/x", desfecho};
  };
  // Replaces the Chave line (index 6 of Linha) so each row carries its own key.
  auto linhaDe = [](const std::string& doc, const std::string& chave) {
    Entradas l = Linha(doc, false);
    l[6] = "      Chave: " + chave;
    return l;
  };
  // In memory: an invoice and its cancellation, the cancellation refused with a message of two
  // lines; an invoice whose exchange failed; an invoice whose address was refused before its
  // "Enviando Nfe" line; an unreadable row.
  const std::string memoria = Log(
      kMemoria + Localizou(4) + linhaDe(kNfeEvento, "A1") + Envio() +
      envio("A1", "Nfe ENVIO: A1 - Transmissão SOAP: Cod.[573] - Desc.[" + nao + "Duplicidade\r\nde evento]") +
      linhaDe(kNfe, "B2") + envio("B2", "Erro ao executar transmissão SOAP: Failed to connect to ws port 80") +
      linhaDe(kNfe, "C3") + Entradas{"Erro ao executar transmissão SOAP: Invalid url ' x'"} +
      Entradas{"Erro ao ler NFe - Field 'XML' not found"});
  // Three pending entries are expected from four rows. The unreadable row adds a failure but no
  // entry, since it has no key.
  ResumoExecucao r = LerLog(memoria);
  EXPECT_EQ(r.status, 3);
  ASSERT_EQ(r.pendencias.size(), 3u);
  EXPECT_EQ(r.pendencias[0].chave, "A1");
  EXPECT_EQ(r.pendencias[0].tipo, 'C');
  EXPECT_TRUE(r.pendencias[0].recusada);
  // The two lines of the refused description are joined by one space, and the "Nfe ENVIO: K -
  // Transmissão SOAP: " head is dropped, leaving only the code and description.
  EXPECT_EQ(r.pendencias[0].motivo, "Cod.[573] - Desc.[" + nao + "Duplicidade de evento]");
  EXPECT_EQ(r.pendencias[1].chave, "B2");
  EXPECT_EQ(r.pendencias[1].tipo, 'E');
  EXPECT_FALSE(r.pendencias[1].recusada);
  // A failed exchange keeps only the text after "Erro ao executar transmissão SOAP: ".
  EXPECT_EQ(r.pendencias[1].motivo, "Failed to connect to ws port 80");
  EXPECT_EQ(r.pendencias[2].chave, "C3");
  EXPECT_EQ(r.pendencias[2].motivo, "Invalid url ' x'");
  // Motivo returns the first refusal line as the log has it, CR LF included, not the shortened
  // motivo of its entry.
  EXPECT_EQ(kiv::hospedeiro::Motivo(r), "Nfe ENVIO: A1 - Transmissão SOAP: Cod.[573] - Desc.[" + nao + "Duplicidade\r\nde evento]");

  // On the file path the kinds follow the listed files; with no answer at all the reason is the
  // first delivery failure, not the unreadable row before it.
  const std::string arquivos = Log(
      Entradas{"Comando SELECT: [SELECT XML FROM NFE]", "Preparando gravação dos arquivos", "Localizou 2 notas",
               "Erro ao ler NFe - Field 'XML' not found"} +
      LinhaArquivo("1", kNfeEvento, false, false) + Entradas{"Entrou teste 1"} +
      Entradas{"Preparando para enviar arquivos. 2 arquivos a serem enviados"} + Carregado(kNfeEvento) +
      envio("D4", "Erro ao executar transmissão SOAP: Connection timed out") + Carregado(kNfeEvento) +
      envio("D4", "Erro ao executar transmissão SOAP: SSL certificate problem"));
  // No delivery got an answer, so status 4 is expected. Both sends show key D4, but their kinds
  // come from the listed file (e_ then c_): E then C.
  r = LerLog(arquivos);
  EXPECT_EQ(r.status, 4);
  ASSERT_EQ(r.pendencias.size(), 2u);
  EXPECT_EQ(r.pendencias[0].tipo, 'E');
  EXPECT_EQ(r.pendencias[1].tipo, 'C');
  EXPECT_EQ(r.pendencias[1].chave, "D4");
  EXPECT_EQ(kiv::hospedeiro::Motivo(r), "Erro ao executar transmissão SOAP: Connection timed out");
  // primeiraFalha still holds the unreadable row, which came first, while Motivo names the first
  // delivery failure.
  EXPECT_EQ(r.primeiraFalha, "Erro ao ler NFe - Field 'XML' not found");

  // Accepted deliveries leave nothing pending and no reason.
  r = LerLog(Log(kMemoria + Localizou(1) + linhaDe(kNfe, "E5") + envio("E5", "Nfe ENVIO: E5 - Transmissão SOAP: Cod.[100] - Desc.[ok]")));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.pendencias.empty());
  EXPECT_EQ(kiv::hospedeiro::Motivo(r), "");
}

TEST(LeituraLog, TheShortLogCutsEveryDocumentToItsFirstCharacters) {
  // One document holds lines that look like the run's own, one is empty, and one starts with
  // spaces, a tab and accented letters.
  const std::string log = Log(kMemoria + Localizou(2) + Linha(kNfeComErro, false) + Envio() + Linha("", false) +
                              Entradas{"Arquivo Carregado: " + Doc({"  çã", "\t é", "x"}), "Banco: FIREBIRD"});
  // With a limit of 14, "<nfeProc>" plus a space plus "Erro" makes exactly 14 characters, followed
  // by an ellipsis. Line breaks and leading blanks collapse into single spaces. The empty document
  // stays empty, and lines outside documents are unchanged.
  const std::string esperado =
      Log(kMemoria + Localizou(2) + Linha("<nfeProc> Erro…", false) + Envio() + Linha("", false) +
          Entradas{"Arquivo Carregado: çã é x…", "Banco: FIREBIRD"});
  EXPECT_EQ(kiv::hospedeiro::LogResumido(log, 14), esperado);
  const std::string semDocumentos = Log({"Erro: Ao ler configuração - x"});
  // A log that carries no document comes back unchanged.
  EXPECT_EQ(kiv::hospedeiro::LogResumido(semDocumentos, 14), semDocumentos);
}

TEST(LeituraLog, TheStartLineGivesTheRegistersDay) {
  // The day-month-year of the start line comes back as eight digits in year-month-day order.
  EXPECT_EQ(LerLog(Log({})).dataInicio, "20261211");
  EXPECT_TRUE(LerLog(Log({})).emoldurado);
  // Without the frame's start line, there is no day.
  EXPECT_EQ(LerLog("\r\nErro ao executar pacote: x\r\n").dataInicio, "");
}

}  // namespace
