// Date constants in each engine's dialect, and the first-of-the-month date text.
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "comum/Texto.h"
#include "db/KIVFuncoes.h"
#include "platform/Regional.h"
#include "platform/Relogio.h"

namespace kiv::db {
namespace {

// The date-literal dialects a connection type name maps to.
enum class Forma { Oracle, InterBase, DB2, SqlServer, Informix };

// The name is compared in ASCII upper case, with "OR" and "IB" as short forms. Any other name,
// empty included, gets the InterBase form.
Forma Reconhecer(const std::string& tipo) {
  const std::string t = MaiusculasAscii(tipo);
  if (t == "ORACLE" || t == "OR") return Forma::Oracle;
  if (t == "INTERBASE" || t == "IB") return Forma::InterBase;
  if (t == "DB2") return Forma::DB2;
  if (t == "SQL SERVER") return Forma::SqlServer;
  if (t == "INFORMIX") return Forma::Informix;
  return Forma::InterBase;
}

// Zeros are only added on the left, never cut: (7, 2) gives "07" and (2024, 2) stays "2024".
std::string Preenchido(int valor, size_t largura) {
  std::string s = std::to_string(valor);
  if (s.size() < largura) s.insert(0, largura - s.size(), '0');
  return s;
}

// The calendar day and time of a date-time value. Values outside the years 1 to 9999 have no
// calendar date; they fail instead of producing a nonsense literal.
plataforma::DataHora Decodificar(double valor) {
  // The magnitude bound keeps infinite or huge values away from the conversion; the year check
  // then rejects what still falls outside 1 to 9999.
  if (std::isfinite(valor) && std::fabs(valor) < 3e6) {
    const plataforma::DataHora d = plataforma::DeDataHoraNumero(valor);
    if (d.ano >= 1 && d.ano <= 9999) return d;
  }
  throw std::runtime_error("Data fora do intervalo válido: " + FormataNumero(10, valor));
}

}  // namespace

std::string DataSQLHoje(const std::string& tipo, double data) {
  const plataforma::DataHora d = Decodificar(data);
  // Y has no padding and YYYY has four digits, so year 999 gives "999" and "0999".
  const std::string Y = std::to_string(d.ano), YYYY = Preenchido(d.ano, 4);
  const std::string MM = Preenchido(d.mes, 2), DD = Preenchido(d.dia, 2);
  // For 5 March 2024, Oracle gets TO_DATE('05/03/2024','dd/mm/yyyy'), SQL Server gets '05-03-2024'
  // and Informix gets '03-05-2024'.
  switch (Reconhecer(tipo)) {
    case Forma::Oracle:
      return "TO_DATE('" + DD + "/" + MM + "/" + YYYY + "','dd/mm/yyyy')";
    case Forma::DB2:
      return "CAST('" + YYYY + "-" + MM + "-" + DD + "-00.00.00.000000" + "' AS TIMESTAMP)";
    case Forma::SqlServer:
      return "CAST('" + DD + "-" + MM + "-" + Y + "' AS DATETIME)";
    case Forma::Informix:
      return "CAST('" + MM + "-" + DD + "-" + Y + "' AS DATE)";
    case Forma::InterBase:
      break;
  }
  // InterBase and any unrecognised type name end here.
  return "CAST('" + Y + "-" + MM + "-" + DD + "' AS DATE)";
}

std::string DataSQLPrimeiroDia(const std::string& tipo, double data) {
  const plataforma::DataHora d = Decodificar(data);
  const std::string YYYY = Preenchido(d.ano, 4), MM = Preenchido(d.mes, 2), DD = Preenchido(d.dia, 2);
  switch (Reconhecer(tipo)) {
    case Forma::Oracle:
      return "TO_DATE('" + DD + "/" + MM + "/" + YYYY + "','dd/mm/yyyy')";
    case Forma::SqlServer:
      // Unlike the other forms, this one keeps the value's hour, minute and second, each given two
      // digits.
      return "CAST('" + DD + "-" + MM + "-" + YYYY + " " + Preenchido(d.hora, 2) + ":" + Preenchido(d.minuto, 2) + ":" +
             Preenchido(d.segundo, 2) + "' AS DATETIME)";
    case Forma::Informix:
      return "to_date(" + Aspas(YYYY + "." + MM + "." + DD) + ", " + Aspas("%Y.%m.%d") + ")";
    case Forma::DB2:
    case Forma::InterBase:
      break;
  }
  // Here DB2 shares the InterBase literal, not the TIMESTAMP form that DataSQLHoje uses.
  return "CAST('" + YYYY + "-" + MM + "-" + DD + "' AS DATE)";
}

std::string PrimeiroDiaDoMes(const std::string& data) {
  // With separator "/", "15/3/24" gives "01/03/2024".
  return "01" + plataforma::Regional().separadorData + MesAnoDaData(data);
}

std::string MesAnoDaData(const std::string& data) {
  if (data.empty()) return {};
  const std::string sep = plataforma::Regional().separadorData;

  // The pieces between separators: the month is the second, the year the last.
  std::vector<std::string> pecas;
  // With no separator the whole text is the year and the month stays empty.
  if (sep.empty()) {
    pecas.push_back(data);
  } else {
    size_t inicio = 0;
    for (size_t p; (p = data.find(sep, inicio)) != std::string::npos; inicio = p + sep.size())
      pecas.push_back(data.substr(inicio, p - inicio));
    pecas.push_back(data.substr(inicio));
  }
  // A text with one piece has no month.
  std::string mes = pecas.size() >= 2 ? pecas[1] : std::string();
  std::string ano = pecas.back();

  const std::string anoAtual = Preenchido(plataforma::Agora().ano, 4);
  switch (ContaCaracteres(ano)) {
    case 1:
      // One digit takes the first three digits of the current year, so "7" in 2025 gives "2027".
      ano = anoAtual.substr(0, 3) + ano;
      break;
    case 2: {
      int valor = 0;
      const char* fim = ano.data() + ano.size();
      const char* inicio = ano.data() + (ano[0] == '+' ? 1 : 0);
      const auto r = std::from_chars(inicio, fim, valor);
      // A two-character year that is not a whole number, such as "ab", throws.
      if (r.ec != std::errc() || r.ptr != fim || inicio == fim)
        throw std::runtime_error("'" + ano + "' não é um número inteiro válido");
      // The pivot is 50: "49" gives 2049 and "50" gives 1950.
      ano = (valor >= 50 ? "19" : "20") + ano;
      break;
    }
    case 3:
      // Three digits take the current year's first digit, so "025" gives "2025".
      ano = anoAtual.substr(0, 1) + ano;
      break;
    default:
      break;
  }
  if (ContaCaracteres(mes) == 1) mes = "0" + mes;
  return mes + sep + ano;
}

}  // namespace kiv::db
