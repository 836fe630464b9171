// Values as a dataset shows them: numbers and dates under fixed regional settings whatever the
// process locale, and the process locale's own settings when nothing is fixed.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "db/ValorCampo.h"
#include "support/Ambiente.h"
#include "support/Localidade.h"

namespace {

using namespace kiv::db;

// The regional settings are fixed (comma, day/month/year); the process locale changes under
// them and must change nothing.
class ValorCampoPorLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(ValorCampoPorLocale, NumbersAndTimesReadAsADatasetShowsThem) {
  kiv::teste::LocaleDoProcesso locale(GetParam());
  kiv::teste::AmbienteFixo ambiente(kiv::teste::Marco2012(), kiv::teste::RegionalBrasil());
  struct Caso {
    std::string obtido, esperado;
  } casos[] = {
      // scaled integers (NUMERIC/DECIMAL of Firebird), exact
      {NumeroEscalado(125000, 4), "12,5"},
      {NumeroEscalado(-5, 2), "-0,05"},
      {NumeroEscalado(0, 2), "0"},
      {NumeroEscalado(1200, 2), "12"},
      {NumeroEscalado(std::numeric_limits<int64_t>::min(), 4), "-922337203685477,5808"},
      {NumeroEscalado(7, -3), "7000"},
      // decimals an ODBC driver writes as text
      {NumeroDecimalTexto("-12.50"), "-12,5"},
      {NumeroDecimalTexto(".5"), "0,5"},
      {NumeroDecimalTexto("0.000"), "0"},
      {NumeroDecimalTexto("-0.00"), "0"},
      {NumeroDecimalTexto("00042"), "42"},
      {NumeroDecimalTexto("1E+5"), "1E+5"},
      // floating point: the shortest digits, fixed from 0.00001 up to 15 whole digits (7 for
      // single precision), a power of ten beyond
      {NumeroReal(0.5), "0,5"},
      {NumeroReal(-0.25), "-0,25"},
      {NumeroReal(1.5), "1,5"},
      {NumeroReal(0.1), "0,1"},
      {NumeroReal(1e-5), "0,00001"},
      {NumeroReal(-0.000012345), "-0,000012345"},
      {NumeroReal(9.5e-6), "9,5E-6"},
      {NumeroReal(-1.5e-7), "-1,5E-7"},
      {NumeroReal(1e20), "1E20"},
      {NumeroReal(123456789012345.0), "123456789012345"},
      {NumeroReal(1e15), "1E15"},
      {NumeroReal(123456789012.25), "123456789012,25"},
      {NumeroReal(0.1 + 0.2), "0,3"},
      {NumeroReal(1.0 / 3), "0,333333333333333"},
      {NumeroReal(2.0 / 3), "0,666666666666667"},
      {NumeroReal(9999999999999.99), "9999999999999,99"},
      {NumeroReal(99999999999999.99), "100000000000000"},
      {NumeroReal(999999999999999.9), "1E15"},
      {NumeroReal(0.0), "0"},
      {NumeroReal(-0.0), "0"},
      {NumeroReal(5e-324), "5E-324"},
      {NumeroReal(0.1f), "0,1"},
      {NumeroReal(-2.5e-6f), "-2,5E-6"},
      {NumeroReal(1234567.0f), "1234567"},
      {NumeroReal(16777216.0f), "1,677722E7"},
      {NumeroReal(std::numeric_limits<double>::infinity()), "INF"},
      // times and dates in the fixed short formats
      {Hora({0, 0, 0, 8, 9, 10, 0}), "08:09:10"},
      {Data({2012, 3, 5}), "05/03/2012"},
      {DataHora({2012, 3, 15, 14, 30, 5, 0}), "15/03/2012 14:30:05"},
      {DataHora({2012, 3, 15, 0, 0, 0, 0}), "15/03/2012"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.obtido, c.esperado);
}

INSTANTIATE_TEST_SUITE_P(Locales, ValorCampoPorLocale, ::testing::ValuesIn(kiv::teste::kLocalesDoProcesso));

// With nothing fixed, the regional settings are those of the process locale.
TEST(ValorCampo, FollowsTheProcessLocaleWhenNothingIsFixed) {
  const struct {
    const char* locale;
    const char* real;
    const char* data;
  } casos[] = {{"pt_BR.UTF-8", "-0,25", "05/03/2012"}, {"C.UTF-8", "-0.25", "03/05/12"}};
  for (const auto& c : casos) {
    kiv::teste::LocaleDoProcesso locale(c.locale);
    EXPECT_EQ(NumeroReal(-0.25), c.real) << c.locale;
    EXPECT_EQ(NumeroEscalado(-25, 2), c.real) << c.locale;
    EXPECT_EQ(Data({2012, 3, 5}), c.data) << c.locale;
  }
}

TEST(ValorCampo, Utf16BecomesUtf8AndABrokenPairBecomesAReplacement) {
  const char16_t texto[] = u"ação 𝄞";
  EXPECT_EQ(Utf16ParaUtf8(texto, std::char_traits<char16_t>::length(texto)), "ação 𝄞");
  const char16_t quebrado[] = {u'a', 0xD834, u'b'};
  EXPECT_EQ(Utf16ParaUtf8(quebrado, 3), "a\xEF\xBF\xBD" "b");
}

}  // namespace
