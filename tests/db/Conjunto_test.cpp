// The selection in memory: a row the run is done with gives its memory back, the others stay.
#include "db/Conjunto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Conjunto, ARowDoneWithIsFreedAndTheOthersKeepTheirValues) {
  const std::string documento(10000, 'x');
  kiv::db::Conjunto c({"ID", "XML"}, {{"1", documento}, {"2", std::nullopt}, {"3", documento + "y"}});
  c.Primeiro();
  EXPECT_GE(c.DescartarLinhaAtual(), documento.size() + 1);
  EXPECT_EQ(c.Campo("xml"), "");
  EXPECT_THROW(c.Campo("OUTRO"), std::exception) << "a missing field is still an error";
  c.Proximo();
  EXPECT_EQ(c.Campo("ID"), "2");
  c.Proximo();
  EXPECT_EQ(c.Campo("XML"), documento + "y");
  EXPECT_EQ(c.ContaRegistros(), 3u);
  c.Proximo();
  EXPECT_EQ(c.DescartarLinhaAtual(), 0u);
}

}  // namespace
