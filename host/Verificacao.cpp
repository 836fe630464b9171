// The check mode, in the manner of `nginx -t`: every unknown or missing element of the job file,
// then the database, the prepared command and its rows, then a GET of the service's address.
#include "Verificacao.h"

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "LeituraLog.h"
#include "comum/Texto.h"
#include "config/KIVSchema.h"
#include "db/Conjunto.h"
#include "db/KIVConexao.h"
#include "db/KIVFuncoes.h"
#include "db/TConexao.h"
#include "run/BancoDoJob.h"
#include "soap/ConfiguracaoSoap.h"
#include "soap/OcultarSenha.h"

namespace kiv::hospedeiro {
namespace {

// The elements each element of a job file may hold, by path from the root.
const std::map<std::string, std::set<std::string>>& Estrutura() {
  static const std::map<std::string, std::set<std::string>> estrutura = {
      {"Selecao", {"Nome", "Descricao", "Origem", "Destino", "Campos", "Agendamento"}},
      {"Selecao/Origem", {"Tipo", "Banco", "Execute", "Result"}},
      {"Selecao/Origem/Banco", {"Tipo", "Host", "DataBase", "User", "Passwd", "DMS"}},
      {"Selecao/Origem/Result", {"Tipo", "Destino", "Dados", "Mascara", "Criptografia"}},
      {"Selecao/Destino", {"Modulo", "Redir", "Tipo", "Ftp", "Soap"}},
      {"Selecao/Destino/Ftp", {"Servidor", "Porta", "Usuario", "Senha", "CampoPasta", "PastaDestino"}},
      {"Selecao/Destino/Soap", {"Url", "Chave", "Usuario", "Senha", "Namespace", "Simultaneas", "Certificado"}},
      {"Selecao/Campos", {"Campo"}},
      {"Selecao/Agendamento", {"Tipo", "Ocorrencia", "Horario", "Intervalo"}},
  };
  return estrutura;
}

// The elements a run cannot do without.
constexpr const char* kObrigatorios[] = {"Origem/Banco/Tipo", "Origem/Execute", "Origem/Result/Dados",
                                         "Destino/Soap/Url"};

// In the job files' namespace, whose URI is compared without regard to letter case, as a run
// reads it.
bool NoNamespace(const xmlNode* no) {
  return no->ns && no->ns->href &&
         IgualSemCaso(reinterpret_cast<const char*>(no->ns->href), config::kNamespaceSelecao);
}

// Checks the job file's structure; writes a line for each finding, returns how many.
int VerificarEstrutura(const std::string& job, std::FILE* saida) {
  using Documento = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
  const Documento doc(xmlReadFile(job.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                      xmlFreeDoc);
  if (!doc) return 0;  // the loader names what is wrong with the file itself
  const xmlNode* raiz = xmlDocGetRootElement(doc.get());
  if (!raiz) return 0;
  const std::string nomeRaiz = reinterpret_cast<const char*>(raiz->name);
  if (nomeRaiz != "Selecao") {
    std::fprintf(saida, "job file: the root element is <%s>, not <Selecao xmlns=\"%s\">\n", nomeRaiz.c_str(),
                 config::kNamespaceSelecao);
    return 1;
  }
  if (!NoNamespace(raiz)) {
    const std::string ns = raiz->ns && raiz->ns->href ? reinterpret_cast<const char*>(raiz->ns->href) : "";
    std::fprintf(saida, "job file: the root element Selecao is in the namespace \"%s\", not \"%s\"\n", ns.c_str(),
                 config::kNamespaceSelecao);
    return 1;
  }

  int achados = 0;
  std::set<std::string> presentes;  // paths below the root with text
  std::vector<std::pair<const xmlNode*, std::string>> pilha = {{raiz, "Selecao"}};
  while (!pilha.empty()) {
    const auto [no, caminho] = pilha.back();
    pilha.pop_back();
    const auto permitidos = Estrutura().find(caminho);
    for (const xmlNode* filho = no->children; filho; filho = filho->next) {
      if (filho->type != XML_ELEMENT_NODE) continue;
      const std::string nome = reinterpret_cast<const char*>(filho->name);
      const std::string caminhoFilho = caminho + "/" + nome;
      const bool conhecido = NoNamespace(filho) && permitidos != Estrutura().end() && permitidos->second.count(nome);
      if (!conhecido) {
        std::fprintf(saida, "job file: unknown element %s (line %ld)\n", caminhoFilho.substr(8).c_str(),
                     xmlGetLineNo(filho));
        ++achados;
        continue;
      }
      xmlChar* texto = xmlNodeGetContent(filho);
      if (texto && !Trim(reinterpret_cast<const char*>(texto)).empty()) presentes.insert(caminhoFilho.substr(8));
      xmlFree(texto);
      if (Estrutura().count(caminhoFilho)) pilha.emplace_back(filho, caminhoFilho);
    }
  }
  for (const char* obrigatorio : kObrigatorios)
    if (!presentes.count(obrigatorio)) {
      std::fprintf(saida, "job file: missing required element %s\n", obrigatorio);
      ++achados;
    }
  return achados;
}

// Gathers the body of a GET without keeping it.
size_t Descartar(char*, size_t tamanho, size_t quantos, void*) { return tamanho * quantos; }

struct Resposta {
  bool respondeu = false;
  long status = 0;
  double segundos = 0;
  std::string erro;
};

// A GET of `url`, with the run's time limits and its TLS settings (certificate not checked).
Resposta Obter(const std::string& url) {
  Resposta r;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    r.erro = "libcurl cannot start";
    return r;
  }
  char erro[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Descartar);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, erro);
  const CURLcode rc = curl_easy_perform(curl.get());
  curl_easy_getinfo(curl.get(), CURLINFO_TOTAL_TIME, &r.segundos);
  if (rc != CURLE_OK) {
    r.erro = erro[0] ? erro : curl_easy_strerror(rc);
    return r;
  }
  r.respondeu = true;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &r.status);
  return r;
}

// The service: a GET of the address, then of address?WSDL when the first is an HTTP error.
bool VerificarServico(const std::string& url, std::FILE* saida) {
  const std::string wsdl = url + (url.find('?') == std::string::npos ? "?WSDL" : "&WSDL");
  for (const std::string& endereco : {url, wsdl}) {
    const Resposta r = Obter(endereco);
    const std::string mostrado = soap::OcultarSenhas(endereco);
    if (!r.respondeu) {
      std::fprintf(saida, "service: GET %s failed after %.3f s: %s\n", mostrado.c_str(), r.segundos,
                   TextoCurto(soap::OcultarSenhas(r.erro), 300).c_str());
      return false;  // not reached at all: asking again for the WSDL tells nothing more
    }
    std::fprintf(saida, "service: GET %s answered HTTP %ld in %.3f s\n", mostrado.c_str(), r.status, r.segundos);
    if (r.status < 400) return true;
  }
  return false;
}

// The job file as the run reads it; `achados` counts a failure to read it. Nothing when the run
// could not start from it.
std::shared_ptr<config::IXMLTSelecao> CarregarJob(const std::string& job, std::FILE* saida, int& achados) {
  std::shared_ptr<config::IXMLTSelecao> selecao;
  try {
    selecao = config::CarregarSelecao(job);
    soap::ValidarDestinoSoap(*selecao);
  } catch (const std::exception& e) {
    // A wrong root was named plainly above; the loader's words for it add nothing.
    if (achados == 0 || std::string_view(e.what()) != "Interface not supported")
      std::fprintf(saida, "job file: %s\n", TextoCurto(e.what(), 300).c_str());
    selecao.reset();
    ++achados;
  }
  return selecao;
}

// Runs the selection command on the open database and checks its result has the document
// column; false when something would stop the run.
bool VerificarComando(db::TBD& bd, config::IXMLTSelecao& selecao, std::FILE* saida) {
  const auto origem = selecao.Origem();
  const std::string comando = db::PreparaComando(origem->Execute(), bd.Tipo(), "X", "");
  if (comando.compare(0, 4, "ERRO") == 0) {
    std::fprintf(saida, "command: refused: %s\n", TextoCurto(Copia(comando, 7, 1000), 300).c_str());
    return false;
  }
  std::fprintf(saida, "command: %s\n", TextoCurto(comando, 100000).c_str());
  try {
    const db::Conjunto linhas = bd.Conexao().SessaoAberta().Consultar(comando);
    const std::string dados = origem->Result()->Dados();  // as the run reads it
    std::fprintf(saida, "command: %zu rows\n", linhas.ContaRegistros());
    if (!dados.empty() && linhas.IndiceCampo(dados) < 0) {
      std::string colunas;
      for (const auto& c : linhas.Campos()) colunas += (colunas.empty() ? "" : ", ") + c;
      std::fprintf(saida, "command: the column \"%s\" of Origem/Result/Dados is not in its result (%s)\n",
                   dados.c_str(), colunas.c_str());
      return false;
    }
  } catch (const std::exception& e) {
    std::fprintf(saida, "command: cannot be run: %s\n", TextoCurto(e.what(), 300).c_str());
    return false;
  }
  return true;
}

// Opens the database as the run does and runs its command; false when something would stop the
// run.
bool VerificarBanco(config::IXMLTSelecao& selecao, std::FILE* saida) {
  db::TBD bd;
  run::ConfigurarBanco(bd, *selecao.Origem()->Banco());
  if (!bd.Abrir()) {
    std::fprintf(saida, "database: %s %s cannot be opened: %s\n", bd.Tipo().c_str(), bd.DataBase().c_str(),
                 TextoCurto(bd.MensagemErro(), 300).c_str());
    return false;
  }
  std::fprintf(saida, "database: %s %s opened\n", bd.Tipo().c_str(), bd.DataBase().c_str());
  return VerificarComando(bd, selecao, saida);
}

}  // namespace

int VerificarJob(const std::string& job, std::FILE* saida) {
  // The job file, as the run reads it, and then against the elements the run knows.
  int achados = VerificarEstrutura(job, saida);
  const std::shared_ptr<config::IXMLTSelecao> selecao = CarregarJob(job, saida, achados);
  if (!selecao) {
    std::fprintf(saida, "kivxmlvw: %s cannot be run as it is (exit status 1)\n", job.c_str());
    return kStatusInterrompida;
  }
  if (achados == 0) std::fprintf(saida, "job file: %s reads well\n", job.c_str());

  const bool banco = VerificarBanco(*selecao, saida);
  const std::string url = Trim(selecao->Destino()->Soap()->Url());  // the run posts to it without blanks
  const bool servico = !url.empty() && VerificarServico(url, saida);
  const int status = achados > 0 || !banco ? kStatusInterrompida : !servico ? kStatusSemServico : kStatusConcluida;
  std::fprintf(saida, "kivxmlvw: %s (exit status %d)\n",
               status == kStatusConcluida ? "all well" : status == kStatusSemServico ? "the service cannot be reached" : "the job needs attention",
               status);
  return status;
}

}  // namespace kiv::hospedeiro
