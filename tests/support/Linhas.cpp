#include "support/Linhas.h"

namespace kiv::teste {

std::vector<std::string> Linhas(std::string_view log) {
  std::vector<std::string> linhas;
  size_t inicio = 0;
  while (inicio < log.size()) {
    size_t fim = log.find('\n', inicio);
    if (fim == std::string_view::npos) fim = log.size();
    std::string linha(log.substr(inicio, fim - inicio));
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    linhas.push_back(std::move(linha));
    inicio = fim + 1;
  }
  return linhas;
}

bool LinhasEmCRLF(std::string_view log) {
  if (!log.empty() && log.back() != '\n') return false;
  for (size_t p = log.find('\n'); p != std::string_view::npos; p = log.find('\n', p + 1))
    if (p == 0 || log[p - 1] != '\r') return false;
  return true;
}

}  // namespace kiv::teste
