#pragma once
// One column value read whole with SQLGetData, in parts, however the driver tells where the value
// ends. The calls go through FonteValor, so that a test can play a driver that no machine here
// has (one that reports SQL_NO_TOTAL, or cuts without saying how much is left).
#include "platform/ApiOdbc.h"

#include <optional>
#include <string>
#include <vector>

namespace kiv::db::odbc {

// The SQLGetData calls for one column of the current row.
class FonteValor {
 public:
  virtual ~FonteValor() = default;
  // One call that writes at most `tamanho` bytes to `destino` and sets `*indicador`.
  virtual SQLRETURN Ler(char* destino, SQLLEN tamanho, SQLLEN* indicador) = 0;
  // Whether a diagnostic record of the last call carries the SQL state `estado` ("01004").
  virtual bool TemEstado(const char* estado) = 0;
  // Throws ErroBanco with the diagnostics of the last call.
  [[noreturn]] virtual void Falhar() = 0;
};

// The value's bytes, without a terminator: `terminador` is the size of the terminating character
// unit the driver writes after character data (1 for SQL_C_CHAR, 2 for SQL_C_WCHAR, 0 for
// SQL_C_BINARY); std::nullopt for NULL. The value goes on past a buffer when the driver returns
// SQL_SUCCESS_WITH_INFO with SQL state 01004 or SQL_NO_TOTAL, or an indicator larger than what
// the buffer held, and it ends with SQL_SUCCESS, SQL_NO_DATA or any other SQL_SUCCESS_WITH_INFO;
// a last part of unknown length (SQL_NO_TOTAL) ends at its terminator. `buffer` is the first
// part's buffer, reused from value to value. With `recusado`, a first call that the driver
// refuses because it cannot convert to the asked type sets it and returns std::nullopt.
std::optional<std::string> LerValor(FonteValor& fonte, size_t terminador, std::vector<char>& buffer,
                                    bool* recusado = nullptr);

}  // namespace kiv::db::odbc
