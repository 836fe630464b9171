// A value read whole in parts through SQLGetData, played against drivers that tell the end of a
// value in every way the drivers in the field do, right or wrong.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>

#include "db/ErroBanco.h"
#include "db/LeituraOdbc.h"

namespace {

using kiv::db::odbc::FonteValor;
using kiv::db::odbc::LerValor;

// How the played driver reports a part that does not fit the buffer, and the last part.
enum class Modo {
  Correto,            // 01004 and the length left; the last part SQL_SUCCESS and its length
  SemTotal,           // 01004 and SQL_NO_TOTAL; the last part SQL_SUCCESS and its length
  SemTotalNoFim,      // as SemTotal, and the last part SQL_SUCCESS with SQL_NO_TOTAL
  TotalSubestimado,   // 01004 with only what this part holds as the length
  SemEstado,          // SQL_SUCCESS_WITH_INFO without a 01004 record, the length left
  SucessoCortado,     // SQL_SUCCESS for a cut part, with the length left
  NaoDivideCaractere, // as Correto, but a part never ends inside a UTF-16 surrogate pair
};

// A driver serving one value: writes as much as fits, then the terminating unit.
class Driver : public FonteValor {
 public:
  Driver(std::string valor, size_t terminador, Modo modo)
      : valor_(std::move(valor)), terminador_(terminador), modo_(modo) {}
  bool valorNulo = false;
  bool recusarPrimeira = false;  // the first call fails as a driver without this conversion
  bool falharSegunda = false;    // the second call fails (the connection is gone)
  int chamadas = 0;

  SQLRETURN Ler(char* destino, SQLLEN tamanho, SQLLEN* indicador) override {
    ++chamadas;
    estado_.clear();
    if (chamadas > 10000) throw std::runtime_error("the reader does not stop");
    if (recusarPrimeira && chamadas == 1) return Erro("HY003");
    if (falharSegunda && chamadas == 2) return Erro("08S01");
    if (valorNulo) {
      *indicador = SQL_NULL_DATA;
      return SQL_SUCCESS;
    }
    if (pos_ >= valor_.size() && chamadas > 1) return SQL_NO_DATA;
    const size_t resto = valor_.size() - pos_;
    const size_t cabe = static_cast<size_t>(tamanho) - terminador_;
    size_t n = std::min(resto, cabe - cabe % std::max<size_t>(terminador_, 1));
    const bool cortado = n < resto;
    if (cortado && modo_ == Modo::NaoDivideCaractere && n >= 2) {
      const auto alto = static_cast<unsigned char>(valor_[pos_ + n - 1]);
      if (alto >= 0xD8 && alto <= 0xDB) n -= 2;  // the last unit would be a high surrogate
    }
    std::memcpy(destino, valor_.data() + pos_, n);
    std::memset(destino + n, 0, terminador_);
    pos_ += n;
    if (!cortado) {
      *indicador = modo_ == Modo::SemTotalNoFim ? SQL_NO_TOTAL : static_cast<SQLLEN>(resto);
      return SQL_SUCCESS;
    }
    switch (modo_) {
      case Modo::SemTotal:
      case Modo::SemTotalNoFim:
        *indicador = SQL_NO_TOTAL;
        break;
      case Modo::TotalSubestimado:
        *indicador = static_cast<SQLLEN>(n);
        break;
      default:
        *indicador = static_cast<SQLLEN>(resto);
    }
    if (modo_ == Modo::SucessoCortado) return SQL_SUCCESS;
    if (modo_ != Modo::SemEstado) estado_ = "01004";
    return SQL_SUCCESS_WITH_INFO;
  }
  bool TemEstado(const char* estado) override { return estado_ == estado; }
  [[noreturn]] void Falhar() override { throw kiv::db::ErroBanco("driver failure (SQLSTATE " + estado_ + ")"); }

 private:
  SQLRETURN Erro(const char* estado) {
    estado_ = estado;
    return SQL_ERROR;
  }
  std::string valor_;
  size_t terminador_;
  Modo modo_;
  size_t pos_ = 0;
  std::string estado_;
};

// UTF-16 little-endian bytes with surrogate pairs throughout, longer than several parts.
std::string Utf16Longo() {
  std::string s;
  while (s.size() < 300000) s += std::string("A\0\xE7\0\x34\xD8\x1E\xDD", 8);  // "Aç𝄞"
  return s;
}

std::string BytesLongo() {
  std::string s;
  for (size_t i = 0; s.size() < 200001; ++i) s += "Peça nº " + std::to_string(i) + "; ";
  return s;
}

TEST(LeituraOdbc, AValueEndsWhereTheDriverSaysItEndsWhateverWayItSaysIt) {
  const struct {
    const char* nome;
    Modo modo;
    size_t terminador;
    std::string valor;
  } casos[] = {
      {"char, 01004 and length", Modo::Correto, 1, BytesLongo()},
      {"char, SQL_NO_TOTAL", Modo::SemTotal, 1, BytesLongo()},
      {"char, SQL_NO_TOTAL to the end", Modo::SemTotalNoFim, 1, BytesLongo()},
      {"char, understated length", Modo::TotalSubestimado, 1, BytesLongo()},
      {"char, no 01004 record", Modo::SemEstado, 1, BytesLongo()},
      {"char, SQL_SUCCESS for a cut part", Modo::SucessoCortado, 1, BytesLongo()},
      {"wchar, 01004 and length", Modo::Correto, 2, Utf16Longo()},
      {"wchar, SQL_NO_TOTAL to the end", Modo::SemTotalNoFim, 2, Utf16Longo()},
      {"wchar, understated length", Modo::TotalSubestimado, 2, Utf16Longo()},
      {"wchar, pairs never split", Modo::NaoDivideCaractere, 2, Utf16Longo()},
      {"binary, 01004 and length", Modo::Correto, 0, BytesLongo()},
      {"binary, SQL_NO_TOTAL", Modo::SemTotal, 0, BytesLongo()},
      {"char, short, SQL_NO_TOTAL", Modo::SemTotalNoFim, 1, "NF-e 42"},
      {"char, empty", Modo::Correto, 1, ""},
      {"wchar, empty, SQL_NO_TOTAL", Modo::SemTotalNoFim, 2, ""},
  };
  std::vector<char> buffer;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Driver driver(c.valor, c.terminador, c.modo);
    const auto lido = LerValor(driver, c.terminador, buffer);
    ASSERT_TRUE(lido.has_value());
    EXPECT_EQ(lido->size(), c.valor.size());
    EXPECT_TRUE(*lido == c.valor);
  }
}

TEST(LeituraOdbc, NullRefusalAndFailureAreToldApart) {
  std::vector<char> buffer;
  Driver nulo("", 1, Modo::Correto);
  nulo.valorNulo = true;
  EXPECT_EQ(LerValor(nulo, 1, buffer), std::nullopt);

  Driver recusa("x", 2, Modo::Correto);
  recusa.recusarPrimeira = true;
  bool recusado = false;
  EXPECT_EQ(LerValor(recusa, 2, buffer, &recusado), std::nullopt);
  EXPECT_TRUE(recusado);
  Driver recusaSemAlternativa("x", 2, Modo::Correto);
  recusaSemAlternativa.recusarPrimeira = true;
  EXPECT_THROW(LerValor(recusaSemAlternativa, 2, buffer), kiv::db::ErroBanco);

  // A connection lost after the first part fails the value; no part of it is taken as whole.
  Driver queda(BytesLongo(), 1, Modo::Correto);
  queda.falharSegunda = true;
  try {
    LerValor(queda, 1, buffer);
    FAIL() << "the value must fail";
  } catch (const kiv::db::ErroBanco& e) {
    EXPECT_NE(std::string(e.what()).find("08S01"), std::string::npos) << e.what();
  }
}

}  // namespace
