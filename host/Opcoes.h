#pragma once
// The host program's command line: its modes and options, read into one plain value.
#include <stdexcept>
#include <string>
#include <vector>

namespace kiv::hospedeiro {

// A command line the program cannot act on; what() is the one line the user sees.
class ErroUso : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Modo { Executar, Config, Pendentes, Verificar, Ajuda, Versao };

struct Opcoes {
  Modo modo = Modo::Executar;
  std::string biblioteca;  // "" for the default beside the program
  std::string job;
  bool quieto = false;
  std::string data;      // --data as YYYYMMDD ("" for today)
  std::string metricas;  // --metricas: the metrics file written after the run ("" for none)
};

// Reads the arguments after the program's name. "--" ends the options; an option that takes a
// value takes it as the next argument or after "=" ("--biblioteca=PATH"). Throws ErroUso.
Opcoes LerOpcoes(const std::vector<std::string>& argumentos);

}  // namespace kiv::hospedeiro
