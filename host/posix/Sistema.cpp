/*
 * Gives the host program its POSIX side: the arguments after the program's name, where the package
 * library is looked for, the package's three entry points, local time with its UTC offset, and the
 * two Work files written to disk. Pacote keeps its entry points in Funcoes behind f_, together
 * with the Biblioteca they came from, for the Pacote's whole life. Config and Executar hand the
 * package a NULL variable and take over the malloc()ed text it stores there. SubstituirMetricas
 * replaces the metrics file whole through a temporary file and a rename, while
 * AcrescentarPendentes appends to the pending list.
 */
#include "Sistema.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/Biblioteca.h"

namespace kiv::hospedeiro {

// argv[0], the program's own name, is left out; argc must be at least 1.
std::vector<std::string> Argumentos(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

// Nothing to prepare: POSIX output has no text mode, so the log's CR LF reaches stdout unchanged.
void PrepararSaida() {}

// A description shown to the user, not a path: BibliotecaPadrao works out the real one.
const char* const kBibliotecaPadrao = "../lib/kivxmlvw/libKIVXmlVW.so\n                     (or ../lib/libKIVXmlVW.so) beside this program";

std::string BibliotecaPadrao() {
  // Installed, the package sits in a folder of its own (lib/kivxmlvw/, where no other program
  // looks for libraries); in the build tree it sits in lib/.
  const std::string pasta = plataforma::PastaDoExecutavel();
  // With the error_code overload, a failed check (a folder that cannot be searched) sets erro and
  // counts as absent, so the build-tree path is returned.
  std::error_code erro;
  const std::string instalada = pasta + "/../lib/kivxmlvw/libKIVXmlVW.so";
  return std::filesystem::exists(instalada, erro) ? instalada : pasta + "/../lib/libKIVXmlVW.so";
}

struct Pacote::Funcoes {
  explicit Funcoes(const std::string& caminho)
      : biblioteca(caminho),
        kiv(plataforma::Funcao<bool (*)()>(biblioteca, "Kiv")),
        config(plataforma::Funcao<void (*)(char**)>(biblioteca, "Config")),
        executa(plataforma::Funcao<void (*)(char**, const char*)>(biblioteca, "Executa")) {}
  const plataforma::Biblioteca biblioteca;  // first: the entry points live as long as it does
  bool (*const kiv)();
  void (*const config)(char**);
  void (*const executa)(char**, const char*);
};

Pacote::Pacote(const std::string& caminho) : f_(std::make_unique<Funcoes>(caminho)) {}
Pacote::~Pacote() = default;

// The && order means kiv() is called only once all three entry points were found.
bool Pacote::Valido() const { return f_->kiv && f_->config && f_->executa && f_->kiv(); }

std::string Pacote::Config() {
  // Must start as NULL: the package frees the variable's previous value before storing.
  char* texto = nullptr;
  f_->config(&texto);
  // A package that stores nothing leaves NULL, which reads as empty; free(NULL) does nothing.
  std::string valor = texto ? texto : "";
  std::free(texto);
  return valor;
}

namespace {

// The package's malloc()ed log, written out from its own buffer: a large run's log is not copied.
class LogMalloc : public Pacote::Log {
 public:
  explicit LogMalloc(char* texto) : texto_(texto) {}
  // The log is freed only here, so a view from Texto lasts exactly as long as this object.
  ~LogMalloc() override { std::free(texto_); }
  LogMalloc(const LogMalloc&) = delete;
  LogMalloc& operator=(const LogMalloc&) = delete;
  std::string_view Texto() const override { return texto_ ? std::string_view(texto_) : std::string_view(); }

 private:
  char* texto_;
};

}  // namespace

std::unique_ptr<Pacote::Log> Pacote::Executar(const std::string& job) {
  // NULL for the same reason as in Config.
  char* texto = nullptr;
  f_->executa(&texto, job.c_str());
  return std::make_unique<LogMalloc>(texto);
}

HoraLocal Local(std::chrono::system_clock::time_point instante) {
  const std::time_t t = std::chrono::system_clock::to_time_t(instante);
  std::tm local{};
  // localtime_r fills tm_gmtoff with the offset east of UTC in force at that instant: a zone at
  // UTC-3 gives -10800. tm_year counts from 1900 and tm_mon from 0, hence the additions.
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
          local.tm_gmtoff};
}

void SubstituirMetricas(const std::string& arquivo, const std::string& texto) {
  // The temporary name does not end in ".prom", so the collector never reads it.
  std::string temporario = arquivo + ".XXXXXX";
  // mkstemp replaces the XXXXXX in place and creates the file 0600, which fchmod then widens so
  // other readers can open it.
  const int fd = mkstemp(temporario.data());
  auto falha = [&](const std::string& oQue) {
    return std::runtime_error("the metrics file " + arquivo + " cannot be " + oQue + ": " + std::strerror(errno));
  };
  if (fd < 0) throw falha("written");
  bool certo = fchmod(fd, 0644) == 0;
  // write may take fewer bytes than asked, so it is repeated until every byte is out; a write of 0
  // bytes ends the loop as a failure.
  for (size_t feito = 0; certo && feito < texto.size();) {
    const ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    certo = n > 0;
    if (certo) feito += static_cast<size_t>(n);
  }
  // fsync before the rename, so the name never points to a file whose contents are not yet on
  // disk.
  certo = certo && fsync(fd) == 0;
  // Kept because close may change errno; restored below so the message tells the first failure.
  const int erro = errno;
  certo = ::close(fd) == 0 && certo;
  if (!certo || std::rename(temporario.c_str(), arquivo.c_str()) != 0) {
    if (!certo) errno = erro;
    // Built before unlink, so unlink's errno cannot change the message.
    const auto e = falha("written");
    ::unlink(temporario.c_str());
    throw e;
  }
}

void AcrescentarPendentes(const std::string& arquivo, const std::string& texto) {
  // O_APPEND puts every write at the file's end; O_CLOEXEC keeps the descriptor out of programs
  // this process starts.
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd < 0) throw std::runtime_error("the pending list " + arquivo + " cannot be opened: " + std::strerror(errno));
  const ssize_t escritos = ::write(fd, texto.data(), texto.size());
  const int erro = errno;
  const bool fechou = ::close(fd) == 0;
  // Any failure other than write returning -1, such as a short write or a failed close, is
  // reported as ENOSPC.
  if (escritos != static_cast<ssize_t>(texto.size()) || !fechou)
    throw std::runtime_error("the pending list " + arquivo + " cannot be written: " +
                             std::strerror(escritos < 0 ? erro : ENOSPC));
}

}  // namespace kiv::hospedeiro
