#include "db/LeituraOdbc.h"

#include "platform/ApiOdbc.h"

#include <algorithm>
#include <cstring>

#include "db/ErroBanco.h"

namespace kiv::db::odbc {
namespace {

constexpr size_t kBlocoInicial = 64 * 1024;
constexpr size_t kBlocoMaximo = 64 * 1024 * 1024;

// SQL states of a driver that cannot return a column as the C type asked for.
bool Recusou(FonteValor& fonte) {
  for (const char* estado : {"HY003", "HYC00", "07006", "HY004"})
    if (fonte.TemEstado(estado)) return true;
  return false;
}

// The bytes of a zeroed buffer of `util` bytes that the driver filled: the zero character units
// at its end were left empty (a terminator, or room the driver kept so as not to split a
// character).
size_t Preenchidos(const char* destino, size_t util, size_t terminador) {
  if (terminador == 0) return util;
  size_t n = util - util % terminador;
  while (n >= terminador && std::all_of(destino + n - terminador, destino + n, [](char b) { return b == 0; }))
    n -= terminador;
  return n;
}

}  // namespace

std::optional<std::string> LerValor(FonteValor& fonte, size_t terminador, std::vector<char>& buffer,
                                    bool* recusado) {
  buffer.resize(kBlocoInicial);
  char* destino = buffer.data();
  std::string dados;
  size_t usado = 0;
  size_t bloco = kBlocoInicial;
  for (bool primeiro = true;; primeiro = false) {
    if (!primeiro) {
      dados.resize(usado + bloco);
      destino = dados.data() + usado;
    }
    std::memset(destino, 0, bloco);
    SQLLEN indicador = 0;
    const SQLRETURN rc = fonte.Ler(destino, static_cast<SQLLEN>(bloco), &indicador);
    if (rc == SQL_NO_DATA) break;  // the previous call took the last part
    if (!SQL_SUCCEEDED(rc)) {
      if (recusado && primeiro && Recusou(fonte)) {
        *recusado = true;
        return std::nullopt;
      }
      fonte.Falhar();
    }
    if (indicador == SQL_NULL_DATA) return std::nullopt;
    const size_t util = bloco - terminador;
    const bool semTotal = indicador == SQL_NO_TOTAL;
    // More follows when the driver says the data was cut, or gives a length that did not fit.
    // A driver that is wrong about it costs one more call, answered with SQL_NO_DATA.
    const bool continua = (rc == SQL_SUCCESS_WITH_INFO && (fonte.TemEstado("01004") || semTotal)) ||
                          (!semTotal && indicador > 0 && static_cast<size_t>(indicador) > util);
    size_t escrito;
    if (continua) {
      escrito = Preenchidos(destino, util, terminador);
      if (escrito == 0) throw ErroBanco("The ODBC driver reported more data for a column but returned none");
    } else {
      escrito = semTotal ? Preenchidos(destino, util, terminador)
                         : std::min(static_cast<size_t>(std::max<SQLLEN>(indicador, 0)), util);
    }
    if (primeiro) {
      // The value's own text, sized once when the driver tells the total.
      const size_t resto =
          continua && !semTotal && static_cast<size_t>(indicador) > escrito ? static_cast<size_t>(indicador) - escrito : 0;
      dados.reserve(escrito + resto + terminador);
      dados.assign(destino, escrito);
    }
    usado += escrito;
    if (!continua) break;
    if (!semTotal && static_cast<size_t>(indicador) > escrito)
      bloco = std::clamp(static_cast<size_t>(indicador) - escrito + terminador, kBlocoInicial, kBlocoMaximo);
    else
      bloco = std::min(bloco * 2, kBlocoMaximo);
  }
  dados.resize(usado);
  // A driver whose indicator overstated the length leaves slack that a selection would keep.
  if (dados.capacity() > usado + usado / 8 + kBlocoInicial) dados.shrink_to_fit();
  return dados;
}

}  // namespace kiv::db::odbc
