// The run log as the host's text: lines appended in place, the run's own lines told from the
// frame's, the text handed over without a copy.
#include "run/Mensagens.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using kiv::run::TMensagens;
using Texto = std::unique_ptr<char, decltype(&std::free)>;

// Marcar splits the frame's lines from the run's. Quantidade, Linha and Linhas see only the lines
// after the mark, and TodasAsLinhas sees all four. DescartarAposMarca drops the run's lines. Tomar
// hands over the text with CR LF after each line and leaves the log empty, so a second Tomar gives
// "".
TEST(Mensagens, LinesGoIntoTheHostsTextAndAFailedRunsOwnAreDropped) {
  TMensagens log;
  log.Adicionar("");
  log.Adicionar("Iniciando");
  log.Marcar();
  // Text with CR LF inside it stays one line.
  log.Adicionar("Montou xml em memória: <a>\r\n</a>\r\n");  // a document: one line
  log.Adicionar("Enviando Nfe: 1");
  EXPECT_EQ(log.Quantidade(), 2u);
  EXPECT_EQ(log.Linha(0), "Montou xml em memória: <a>\r\n</a>\r\n");
  EXPECT_EQ(log.Linhas(), (std::vector<std::string>{"Montou xml em memória: <a>\r\n</a>\r\n", "Enviando Nfe: 1"}));
  EXPECT_EQ(log.TodasAsLinhas().size(), 4u);

  TMensagens falha = std::move(log);
  falha.DescartarAposMarca();
  falha.Adicionar("Erro ao executar pacote: x");
  const Texto texto(falha.Tomar(), &std::free);
  EXPECT_STREQ(texto.get(), "\r\nIniciando\r\nErro ao executar pacote: x\r\n");
  EXPECT_EQ(falha.Quantidade(), 0u);
  const Texto vazio(falha.Tomar(), &std::free);
  EXPECT_STREQ(vazio.get(), "");
}

TEST(Mensagens, ALogOfManyMegabytesKeepsEveryByte) {
  TMensagens log;
  const std::string documento(9000, 'd');
  for (int i = 0; i < 5000; ++i) log.Adicionar("Montou xml em memória: " + std::to_string(i) + documento);
  EXPECT_EQ(log.Quantidade(), 5000u);
  EXPECT_EQ(log.Linha(4999), "Montou xml em memória: 4999" + documento);
  const Texto texto(log.Tomar(), &std::free);
  const std::string t = texto.get();
  // Each line adds its CR LF and its prefix, measured in bytes. The number's digits add 18890 in
  // all: 10×1 + 90×2 + 900×3 + 4000×4.
  EXPECT_EQ(t.size(), 5000 * (documento.size() + 2 + std::string("Montou xml em memória: ").size()) + 18890);
  EXPECT_EQ(t.substr(t.size() - 6), "dddd\r\n");
}

}  // namespace
