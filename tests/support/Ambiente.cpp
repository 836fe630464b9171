#include "support/Ambiente.h"

// The helpers every system shares; support/posix/ and tests/windows/ hold each system's side
// (temporary folders, commands, ports).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kiv::teste {

std::string LerArquivo(const std::string& caminho) {
  std::ifstream f(std::filesystem::u8path(caminho), std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + caminho);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void EscreverArquivo(const std::string& caminho, const std::string& conteudo) {
  std::ofstream f(std::filesystem::u8path(caminho), std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + caminho);
  f << conteudo;
}

bool Existe(const std::string& caminho) { return std::filesystem::exists(std::filesystem::u8path(caminho)); }

std::string Fixture(const std::string& nome) { return std::string(KIV_FIXTURES_DIR) + "/" + nome; }

AmbienteFixo::AmbienteFixo(plataforma::DataHora agora, plataforma::ConfiguracaoRegional regional) {
  plataforma::FixarRelogio(agora);
  plataforma::FixarRegional(std::move(regional));
}

AmbienteFixo::~AmbienteFixo() {
  plataforma::FixarRelogio(std::nullopt);
  plataforma::FixarRegional(std::nullopt);
}

plataforma::DataHora Marco2012() { return {2012, 3, 15, 14, 30, 0, 0}; }

plataforma::ConfiguracaoRegional RegionalBrasil() { return {",", "/", "dd/MM/yyyy", ":"}; }

}  // namespace kiv::teste
