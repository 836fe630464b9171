#include "support/ServicoSimulado.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "comum/Texto.h"
#include "soap/Curl.h"

extern char** environ;

namespace kiv::teste {
namespace {

// Percent-encodes every byte except letters, digits and -_.~ in uppercase hex, so '&' and '='
// inside a value cannot split the form; e.g. "a&b c" becomes "a%26b%20c".
std::string Codificar(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (const unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}

// The stand-in is always local: keep any proxy of the environment out of the way.
void SemProxyLocal() {
  const char* atual = std::getenv("no_proxy");
  std::string valor = atual ? atual : "";
  if (valor.find("127.0.0.1") != std::string::npos) return;
  valor += valor.empty() ? "127.0.0.1" : ",127.0.0.1";
  setenv("no_proxy", valor.c_str(), 1);
}

// libcurl write callback: libcurl passes size 1, so n is the byte count; it appends the bytes to
// the std::string given as CURLOPT_WRITEDATA and returns n to accept them all.
size_t Acumular(char* dados, size_t, size_t n, void* usuario) {
  static_cast<std::string*>(usuario)->append(dados, n);
  return n;
}

// Expects a first line "KIV-STANDIN seq=.. conexao=.. esquema=..", then the request line and the
// headers up to the blank line; everything after "\r\n\r\n" is the body. Throws when the blank
// line or any of the three fields is missing.
RequisicaoRecebida LerRegistro(const std::string& texto) {
  RequisicaoRecebida r;
  const size_t fimCabecalhos = texto.find("\r\n\r\n");
  if (fimCabecalhos == std::string::npos) throw std::runtime_error("incomplete request record");
  r.corpo = texto.substr(fimCabecalhos + 4);
  std::vector<std::string> linhas;
  // Each "\r\n" up to and including the one at fimCabecalhos ends a line, and the blank line is
  // never added; e.g. "A\r\nB\r\n\r\n" gives fimCabecalhos 4 and the lines "A" and "B".
  for (size_t p = 0; p <= fimCabecalhos;) {
    const size_t q = texto.find("\r\n", p);
    linhas.push_back(texto.substr(p, q - p));
    p = q + 2;
  }
  // %15s with a zeroed 16-byte buffer stores at most 15 characters plus the terminator.
  char esquema[16] = {};
  if (linhas.size() < 2 ||
      std::sscanf(linhas[0].c_str(), "KIV-STANDIN seq=%d conexao=%d esquema=%15s", &r.sequencia, &r.conexao, esquema) != 3)
    throw std::runtime_error("bad request record: " + linhas[0]);
  r.esquema = esquema;
  const std::string& pedido = linhas[1];
  // Splits at the first and last space, so a space inside the path survives: "POST /a b HTTP/1.1"
  // gives POST, "/a b" and HTTP/1.1.
  const size_t a = pedido.find(' '), b = pedido.rfind(' ');
  r.metodo = pedido.substr(0, a);
  r.caminho = pedido.substr(a + 1, b - a - 1);
  r.versao = pedido.substr(b + 1);
  // Lines without ": " are skipped; duplicates are kept in the order received.
  for (size_t i = 2; i < linhas.size(); ++i) {
    const size_t dp = linhas[i].find(": ");
    if (dp == std::string::npos) continue;
    r.cabecalhos.emplace_back(linhas[i].substr(0, dp), linhas[i].substr(dp + 2));
  }
  return r;
}

}  // namespace

// modo always comes first; the other fields are added only when set, in a fixed order. Numbers are
// not encoded, and doubles go through std::to_string, so atraso 0.5 becomes "atraso=0.500000".
std::string Comportamento::Formulario() const {
  std::string f = "modo=" + Codificar(modo);
  auto par = [&f](const char* chave, const std::optional<std::string>& v) {
    if (v) f += std::string("&") + chave + "=" + Codificar(*v);
  };
  par("codigo", codigo);
  par("mensagem", mensagem);
  par("charset", charset);
  par("declarar", declarar);
  par("tipo_conteudo", tipoConteudo);
  par("corpo", corpo);
  par("remover", remover);
  if (status) f += "&status=" + std::to_string(*status);
  if (atraso) f += "&atraso=" + std::to_string(*atraso);
  if (atrasoMaximo) f += "&atraso_maximo=" + std::to_string(*atrasoMaximo);
  return f;
}

// Returns the value of the first matching pair, or nullopt when none matches.
std::optional<std::string> RequisicaoRecebida::Cabecalho(std::string_view nome) const {
  for (const auto& [n, v] : cabecalhos)
    if (IgualSemCaso(n, nome)) return v;
  return std::nullopt;
}

size_t RequisicaoRecebida::QuantosCabecalhos(std::string_view nome) const {
  return std::count_if(cabecalhos.begin(), cabecalhos.end(), [&](const auto& c) { return IgualSemCaso(c.first, nome); });
}

std::string ServicoSimulado::Programa() { return std::string(KIV_TESTS_DIR) + "/support/standin.py"; }

ServicoSimulado::ServicoSimulado() : ServicoSimulado(Opcoes{}) {}

ServicoSimulado::ServicoSimulado(Opcoes opcoes) {
  // Runs before any curl use, so every transfer in this process already skips proxies for
  // 127.0.0.1.
  SemProxyLocal();
  soap::IniciarCurl();
  std::vector<std::string> args = {"python3", Programa(), "--vigiar-stdin"};
  if (opcoes.https) {
    tls_ = std::make_unique<PastaTemporaria>();
    args.insert(args.end(), {"--https", "--certificado", tls_->Caminho() + "/servico.pem"});
  }
  if (opcoes.porta) args.insert(args.end(), {"--porta", std::to_string(opcoes.porta)});
  // Without this folder, Requisicoes returns an empty list.
  if (opcoes.registrar) {
    registro_ = std::make_unique<PastaTemporaria>();
    args.insert(args.end(), {"--registro", registro_->Caminho()});
  }
  // The initial behaviour goes over the command line in the same form as the control requests.
  const Comportamento& c = opcoes.inicial;
  auto opcao = [&args](const char* nome, const std::optional<std::string>& v) {
    if (v) args.insert(args.end(), {nome, *v});
  };
  args.insert(args.end(), {"--modo", c.modo});
  opcao("--codigo", c.codigo);
  opcao("--mensagem", c.mensagem);
  opcao("--charset", c.charset);
  opcao("--declarar", c.declarar);
  opcao("--tipo-conteudo", c.tipoConteudo);
  opcao("--corpo", c.corpo);
  opcao("--remover", c.remover);
  // Numbers are turned into text before they reach opcao, the same way Formulario writes them.
  if (c.status) opcao("--status", std::to_string(*c.status));
  if (c.atraso) opcao("--atraso", std::to_string(*c.atraso));
  if (c.atrasoMaximo) opcao("--atraso-maximo", std::to_string(*c.atrasoMaximo));

  int entrada[2], saida[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child. The copies made by dup2 lose the
  // flag, so the child keeps only its stdin and stdout, and it sees end of file once entrada_ is
  // closed.
  if (pipe2(entrada, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(saida, O_CLOEXEC) != 0) {
    close(entrada[0]);
    close(entrada[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, entrada[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&acoes, saida[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // posix_spawnp looks python3 up in PATH; environ passes the test's environment, including the
  // no_proxy just set.
  const int r = posix_spawnp(&pid_, "python3", &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  // Closing the child's ends here means a read of 0 on saida[0] shows that the child closed its
  // stdout or ended.
  close(entrada[0]);
  close(saida[1]);
  entrada_ = entrada[1];
  if (r != 0) {
    // With pid_ at -1, Parar only closes entrada_ and sends no signal.
    pid_ = -1;
    close(saida[0]);
    Parar();
    throw std::runtime_error(std::string("cannot start python3: ") + std::strerror(r));
  }

  // Ready when it reports its ports; bounded wait.
  std::string linha;
  const auto limite = std::chrono::steady_clock::now() + opcoes.esperaInicio;
  // Stops at the first newline, at the deadline, or when poll or read reports an error or end of
  // file. Each poll gets only the time left, so the whole wait stays within esperaInicio.
  while (linha.find('\n') == std::string::npos) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    pollfd p{saida[0], POLLIN, 0};
    if (resta.count() <= 0 || poll(&p, 1, static_cast<int>(resta.count())) <= 0) break;
    char buffer[256];
    const ssize_t n = read(saida[0], buffer, sizeof buffer);
    if (n <= 0) break;
    linha.append(buffer, n);
  }
  close(saida[0]);
  // Text after the first line is ignored. Partial or empty output stops the child, and the error
  // carries that output.
  if (std::sscanf(linha.c_str(), "http=%d https=%d fechada=%d", &portaHttp_, &portaHttps_, &portaFechada_) != 3) {
    Parar();
    throw std::runtime_error("the stand-in web service did not start: '" + linha + "'");
  }
}

ServicoSimulado::~ServicoSimulado() { Parar(); }

// Can be called any number of times: entrada_ and pid_ go to -1. It polls waitpid every 10 ms, 300
// times (about 3 s), before SIGKILL and a blocking wait.
void ServicoSimulado::Parar() noexcept {
  if (entrada_ >= 0) close(entrada_);
  entrada_ = -1;
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string ServicoSimulado::Url(std::string_view caminho) const {
  return "http://127.0.0.1:" + std::to_string(portaHttp_) + std::string(caminho);
}
std::string ServicoSimulado::CertificadoHttps() const {
  if (!tls_) throw std::logic_error("the stand-in was started without https");
  return tls_->Caminho() + "/servico.pem";
}

std::string ServicoSimulado::UrlHttps(std::string_view caminho) const {
  if (!portaHttps_) throw std::logic_error("the stand-in was started without https");
  return "https://127.0.0.1:" + std::to_string(portaHttps_) + std::string(caminho);
}
std::string ServicoSimulado::UrlFechada(std::string_view caminho) const {
  return "http://127.0.0.1:" + std::to_string(portaFechada_) + std::string(caminho);
}

std::string ServicoSimulado::Controlar(const std::string& acao, const std::string& corpo) const {
  // The unique_ptr frees the handle on every path, including the throws below.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), &curl_easy_cleanup);
  if (!c) throw std::runtime_error("curl_easy_init failed");
  const std::string url = Url("/_control/" + acao);
  std::string resposta;
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  // NOPROXY "*" bypasses proxies for this handle whatever the environment says; NOSIGNAL lets the
  // 10-second timeout work without signals.
  curl_easy_setopt(c.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, corpo.c_str());
  curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &Acumular);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &resposta);
  const CURLcode r = curl_easy_perform(c.get());
  long status = 0;
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
  // A transport error or any status other than 200 throws, with curl's text or the reply body.
  if (r != CURLE_OK || status != 200)
    throw std::runtime_error("stand-in control " + acao + " failed: " +
                             (r != CURLE_OK ? std::string(curl_easy_strerror(r)) : resposta));
  return resposta;
}

void ServicoSimulado::Comportar(const Comportamento& c) { Controlar("modo", c.Formulario()); }

void ServicoSimulado::Enfileirar(const std::vector<Comportamento>& fila) {
  std::string corpo;
  // One form per line, in queue order.
  for (const auto& c : fila) corpo += c.Formulario() + "\n";
  Controlar("fila", corpo);
}

void ServicoSimulado::PorChave(const std::vector<std::pair<std::string, Comportamento>>& regras) {
  std::string corpo;
  // The key goes in as it is, without Codificar.
  for (const auto& [chave, c] : regras) corpo += "chave=" + chave + "&" + c.Formulario() + "\n";
  Controlar("chave", corpo);
}

void ServicoSimulado::Limpar() { Controlar("limpar", ""); }

ServicoSimulado::Contagem ServicoSimulado::Estado() const {
  Contagem n;
  const std::string r = Controlar("estado", "");
  if (std::sscanf(r.c_str(), "requisicoes=%d conexoes=%d", &n.requisicoes, &n.conexoes) != 2)
    throw std::runtime_error("bad stand-in state: " + r);
  return n;
}

std::vector<RequisicaoRecebida> ServicoSimulado::Requisicoes() const {
  std::vector<RequisicaoRecebida> lista;
  if (!registro_) return lista;
  std::vector<std::string> arquivos;
  for (const auto& e : std::filesystem::directory_iterator(registro_->Caminho()))
    if (e.path().extension() == ".txt") arquivos.push_back(e.path().string());
  // Sorting by full path makes the order the lexical order of the file names.
  std::sort(arquivos.begin(), arquivos.end());
  for (const auto& a : arquivos) lista.push_back(LerRegistro(LerArquivo(a)));
  return lista;
}

}  // namespace kiv::teste
