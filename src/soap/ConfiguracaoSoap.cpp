/*
 * Checks the Destino/Soap values of a selection once and turns any value the deliveries cannot use
 * into config::ErroConfiguracao, whose message quotes the value through Mostrar.
 * ValidarDestinoSoap checks the namespace, takes the number of simultaneous exchanges and runs the
 * certificate check, keeping only the number in DestinoSoap.
 */
#include "soap/ConfiguracaoSoap.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "comum/Texto.h"
#include "soap/HTTPReqResp.h"
#include "soap/aakonline.h"

namespace kiv::soap {
namespace {

// The value as the failure shows it: on one line and at most 200 characters.
std::string Mostrar(const std::string& valor) {
  std::string r = Copia(valor, 1, 200);
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return r;
}

}  // namespace

DestinoSoap ValidarDestinoSoap(config::IXMLTSelecao& selecao) {
  const auto soap = selecao.Destino()->Soap();
  const std::string ns = soap->Namespace();
  // A blank namespace passes untouched; only a non-blank one must satisfy NamespaceValido.
  if (!Trim(ns).empty() && !NamespaceValido(ns))
    throw config::ErroConfiguracao("Destino/Soap/Namespace inválido: \"" + Mostrar(ns) +
                                   "\" (esperado http://<servidor>/aakonline/aakonline)");
  DestinoSoap destino;
  destino.simultaneas = SimultaneasConfiguradas(selecao);
  // Called only for its throw: the path it returns is not kept.
  CertificadoConfigurado(selecao);
  return destino;
}

size_t SimultaneasConfiguradas(config::IXMLTSelecao& selecao) {
  const std::string valor = selecao.Destino()->Soap()->Simultaneas();
  const std::string numero = Trim(valor);
  if (numero.empty()) return 1;
  size_t n = 0;
  // Three or more characters are refused before any arithmetic, so n stays below 100. For example,
  // " 08 " gives 8, "17" fails the range and "1a" fails the digit test.
  bool valido = numero.size() <= 2;
  for (char c : numero) {
    valido = valido && c >= '0' && c <= '9';
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  if (!valido || n < 1 || n > kMaximoSimultaneas)
    throw config::ErroConfiguracao("Destino/Soap/Simultaneas inválido: \"" + Mostrar(valor) + "\" (esperado um número inteiro de 1 a " +
                                   std::to_string(kMaximoSimultaneas) + ")");
  return n;
}

std::string CertificadoConfigurado(config::IXMLTSelecao& selecao) {
  const std::string valor = selecao.Destino()->Soap()->Certificado();
  const std::string certificado = Trim(valor);
  // Empty and kCertificadoSistema, compared with exact case, return without touching the file
  // system.
  if (certificado.empty() || certificado == kCertificadoSistema) return certificado;
  auto invalido = [&valor](const std::string& motivo) {
    return config::ErroConfiguracao("Destino/Soap/Certificado inválido: \"" + Mostrar(valor) + "\" (" + motivo +
                                    "; esperado sistema ou o caminho de um arquivo PEM)");
  };
  struct stat info {};
  // errno from the failed stat picks the reason: missing file, no permission, or the system's own
  // text.
  if (stat(certificado.c_str(), &info) != 0)
    throw invalido(errno == ENOENT ? "arquivo inexistente" : errno == EACCES ? "sem permissão" : std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw invalido("não é um arquivo");
  std::ifstream arquivo(certificado, std::ios::binary);
  if (!arquivo) throw invalido(errno == EACCES ? "sem permissão de leitura" : "arquivo ilegível");
  // Its first megabyte is enough: certificate files, even the system's whole bundle, are smaller.
  std::string conteudo(1 << 20, '\0');
  arquivo.read(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
  if (arquivo.bad()) throw invalido("arquivo ilegível");
  // gcount is the count actually read, so a shorter file shrinks the buffer to its real length.
  conteudo.resize(static_cast<size_t>(arquivo.gcount()));
  // Only the presence of the PEM marker is tested; the certificate itself is not parsed here.
  if (conteudo.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    throw invalido("o arquivo não contém um certificado PEM");
  return certificado;
}

}  // namespace kiv::soap
