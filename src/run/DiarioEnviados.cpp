/*
 * Writes and reads the journal of accepted deliveries. LinhaDoDiario escapes four values into one
 * tab-separated line. AplicarDiario parses each complete line back and inserts it into the table,
 * passing each value through its field's Ajustar.
 */
#include "run/DiarioEnviados.h"

#include <array>

#include "run/RegistroEnviados.h"

namespace kiv::run::registro {
namespace {

void Escapar(std::string& saida, std::string_view valor) {
  for (char c : valor) {
    // A backslash is escaped too, so the reader can tell an escape from a literal one; escaping
    // tabs and line ends keeps a value from splitting fields or lines.
    switch (c) {
      case '\\': saida += "\\\\"; break;
      case '\t': saida += "\\t"; break;
      case '\n': saida += "\\n"; break;
      case '\r': saida += "\\r"; break;
      default: saida += c;
    }
  }
}

}  // namespace

std::string LinhaDoDiario(const Par& par, const Resposta& resposta) {
  std::string linha;
  for (const std::string* valor : {&par.chave, &par.tipo, &resposta.status, &resposta.descricao}) {
    if (!linha.empty()) linha += '\t';
    Escapar(linha, *valor);
  }
  return linha + '\n';
}

namespace {

// The four values of a journal line; false when it is not one.
bool LerLinhaDoDiario(std::string_view linha, std::array<std::string, 4>& valores) {
  size_t campo = 0;
  for (auto& v : valores) v.clear();
  for (size_t i = 0; i < linha.size(); ++i) {
    const char c = linha[i];
    if (c == '\t') {
      // A fourth tab would start a fifth value, so the line is rejected.
      if (++campo == valores.size()) return false;
    } else if (c == '\\' && i + 1 < linha.size()) {
      const char e = linha[++i];
      valores[campo] += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      valores[campo] += c;
    }
  }
  // Exactly three tabs and a non-empty key and kind are required; "k\tt\t\t" is valid, with an
  // empty status and description.
  return campo == valores.size() - 1 && !valores[0].empty() && !valores[1].empty();
}

}  // namespace

size_t AplicarDiario(Tabela& tabela, std::string_view conteudo) {
  size_t aplicadas = 0;
  std::array<std::string, 4> valores;
  // Only text ending in LF is read; a last piece without its LF is never parsed.
  for (size_t inicio = 0, fim; (fim = conteudo.find('\n', inicio)) != std::string_view::npos; inicio = fim + 1) {
    if (!LerLinhaDoDiario(conteudo.substr(inicio, fim - inicio), valores)) continue;
    // insert_or_assign lets a later line for the same key and kind replace an earlier one.
    tabela.insert_or_assign(Par{stfEnviadosCHAVE_NFE.Ajustar(valores[0]), stfEnviadosTIPO.Ajustar(valores[1])},
                            Resposta{stfEnviadosStatus.Ajustar(valores[2]), stfEnviadosDESCRICAO.Ajustar(valores[3])});
    ++aplicadas;
  }
  return aplicadas;
}

}  // namespace kiv::run::registro
