#include "Sistema.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <oleauto.h>
#include <shellapi.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include "platform/Arquivos.h"
#include "platform/Biblioteca.h"
#include "platform/windows/Largo.h"

namespace kiv::hospedeiro {

std::vector<std::string> Argumentos(int, char**) {
  // The wide command line: a job file under a folder with accented letters arrives whole, whatever
  // the system's ANSI code page.
  int n = 0;
  wchar_t** largos = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> argumentos;
  for (int i = 1; largos && i < n; ++i) argumentos.push_back(plataforma::Estreito(largos[i]));
  if (largos) LocalFree(largos);
  return argumentos;
}

// In text mode the C runtime would turn the log's CR LF into CR CR LF.
void PrepararSaida() { _setmode(_fileno(stdout), _O_BINARY); }

const char* const kBibliotecaPadrao = "KIVXmlVW.dll beside this program";

std::string BibliotecaPadrao() { return plataforma::PastaDoExecutavel() + "\\KIVXmlVW.dll"; }

struct Pacote::Funcoes {
  explicit Funcoes(const std::string& caminho)
      : biblioteca(caminho),
        kiv(plataforma::Funcao<bool (*)()>(biblioteca, "Kiv")),
        config(plataforma::Funcao<void (*)(BSTR*)>(biblioteca, "Config")),
        executa(plataforma::Funcao<void (*)(BSTR*, const wchar_t*)>(biblioteca, "Executa")) {}
  const plataforma::Biblioteca biblioteca;  // first: the entry points live as long as it does
  bool (*const kiv)();
  void (*const config)(BSTR*);
  void (*const executa)(BSTR*, const wchar_t*);
};

Pacote::Pacote(const std::string& caminho) : f_(std::make_unique<Funcoes>(caminho)) {}
Pacote::~Pacote() = default;

bool Pacote::Valido() const { return f_->kiv && f_->config && f_->executa && f_->kiv(); }

namespace {

// The package's string, owned by the host: released with SysFreeString.
std::string Tomar(BSTR texto) {
  std::string valor = texto ? plataforma::Estreito(std::wstring_view(texto, SysStringLen(texto))) : std::string();
  SysFreeString(texto);
  return valor;
}

class LogTexto : public Pacote::Log {
 public:
  explicit LogTexto(std::string texto) : texto_(std::move(texto)) {}
  std::string_view Texto() const override { return texto_; }

 private:
  std::string texto_;
};

}  // namespace

std::string Pacote::Config() {
  BSTR texto = nullptr;
  f_->config(&texto);
  return Tomar(texto);
}

std::unique_ptr<Pacote::Log> Pacote::Executar(const std::string& job) {
  BSTR texto = nullptr;
  f_->executa(&texto, plataforma::Largo(job).c_str());
  return std::make_unique<LogTexto>(Tomar(texto));
}

HoraLocal Local(std::chrono::system_clock::time_point instante) {
  const std::time_t t = std::chrono::system_clock::to_time_t(instante);
  std::tm local{};
  localtime_s(&local, &t);
  // The local fields read as UTC, minus the instant: the offset in force at that instant.
  std::tm copia = local;
  const long desvio = static_cast<long>(_mkgmtime(&copia) - t);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, desvio};
}

void SubstituirMetricas(const std::string& arquivo, const std::string& texto) {
  try {
    plataforma::SubstituirArquivo(arquivo, texto);
  } catch (const std::system_error& e) {
    throw std::runtime_error("the metrics file " + arquivo + " cannot be written: " + e.code().message());
  }
}

void AcrescentarPendentes(const std::string& arquivo, const std::string& texto) {
  try {
    plataforma::ArquivoDeAcrescimo(arquivo).Anexar(texto);
  } catch (const std::system_error& e) {
    throw std::runtime_error("the pending list " + arquivo + " cannot be written: " + e.code().message());
  }
}

}  // namespace kiv::hospedeiro
