#pragma once
// What the host program asks of the operating system: its arguments, its standard output, the
// package's library, the local time and the files it writes beside the register. posix/ and
// windows/Sistema.cpp answer.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::hospedeiro {

// The command line's arguments after the program's name, in UTF-8.
std::vector<std::string> Argumentos(int argc, char** argv);

// Prepares standard output for the log: its bytes go out as they are (CR LF stays CR LF).
void PrepararSaida();

// Where the package's library is when no --biblioteca names it, and how the usage text says so.
std::string BibliotecaPadrao();
extern const char* const kBibliotecaPadrao;

// The package's three entry points, loaded from its library.
class Pacote {
 public:
  explicit Pacote(const std::string& caminho);
  ~Pacote();
  Pacote(const Pacote&) = delete;
  Pacote& operator=(const Pacote&) = delete;
  // Whether the library has the three functions and says it is a package.
  bool Valido() const;
  std::string Config();
  // Runs the job; the log stays valid as long as the returned object lives.
  class Log {
   public:
    virtual ~Log() = default;
    virtual std::string_view Texto() const = 0;
  };
  std::unique_ptr<Log> Executar(const std::string& job);

 private:
  struct Funcoes;
  std::unique_ptr<Funcoes> f_;
};

// The local time of `t` broken down; the offset from UTC in seconds.
struct HoraLocal {
  int ano, mes, dia, hora, minuto, segundo;
  long desvioSegundos;
};
HoraLocal Local(std::chrono::system_clock::time_point t);

// Replaces the metrics file whole with `texto` (mode 0644 where files have modes): written
// beside it under a name that does not end in ".prom" and renamed over it. Throws naming it.
void SubstituirMetricas(const std::string& arquivo, const std::string& texto);

// Appends `texto` to the pending list in one write (created 0640 where files have modes).
// Throws naming the file.
void AcrescentarPendentes(const std::string& arquivo, const std::string& texto);

}  // namespace kiv::hospedeiro
