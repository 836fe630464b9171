/*
 * Pins down how a stored document is prepared for delivery. Line breaks are normalized to CR LF
 * and the text ends at a NUL. Markers are found by character position. MontarDocumento rebuilds an
 * nfeProc whose version comes from the infNFe, in the plain form and in the Informix form, and
 * drops schemaLocation. The run module's MontarXml reads the document column of the current row,
 * and under Informix also the protocol column.
 */
#include "nfe/Documento.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/Conjunto.h"
#include "run/udmKIVVW.h"
#include "support/KIVVWTeste.h"

namespace kiv::nfe {
namespace {

const std::string NS = "http://www.portalfiscal.inf.br/nfe";
// These are the eleven spaces that the Informix form puts before <protNFe and before </protNFe>.
const std::string B11(11, ' ');

TEST(NormalizarDocumento, Linhas) {
  struct Caso {
    const char* nome;
    std::string campo;
    std::string esperado;
  };
  const std::vector<Caso> casos = {
      {"CR LF, CR e LF misturados", "a\r\nb\rc\nd", "a\r\nb\r\nc\r\nd\r\n"},
      {"LF seguido de CR são duas quebras", "a\n\rb", "a\r\n\r\nb\r\n"},
      {"linhas vazias ficam", "a\n\n\nb\r\n", "a\r\n\r\n\r\nb\r\n"},
      {"uma quebra só", "\n", "\r\n"},
      {"já normalizado", "<a/>\r\n", "<a/>\r\n"},
      {"vazio", "", ""},
      {"NUL termina o texto", std::string("ab\0cd\ne", 7), "ab\r\n"},
      {"NUL no início", std::string("\0abc", 4), ""},
      {"fora da página de código", "Ação € ✓ 日本\n", "Ação € ? ??\r\n"},
  };
  for (const auto& c : casos) EXPECT_EQ(NormalizarDocumento(c.campo), c.esperado) << c.nome;
}

// The position is 1-based, 0 means the marker is absent, and the match is case-sensitive. A marker
// counts as present only from position 2. In the third row, "<xNome>" (7 characters), "Conceição"
// (9) and "</xNome>" (8) put '<' at 25. Counting bytes would give 27.
TEST(Marcadores, ContamDaSegundaPosicao) {
  struct Caso {
    std::string documento;
    size_t posicao;
    bool presente;
  };
  const std::vector<Caso> casos = {
      {"<infProt Id=\"1\">", 1, false},
      {" <infProt>", 2, true},
      {"<xNome>Conceição</xNome><infProt>", 25, true},
      {"<infprot>", 0, false},
      {"", 0, false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(PosicaoMarcador(c.documento, kMarcadorProtocolo), c.posicao) << c.documento;
    EXPECT_EQ(MarcadorPresente(c.documento, kMarcadorProtocolo), c.presente) << c.documento;
  }
}

// An nfeProc whose NFe holds `conteudo` (the infNFe and whatever surrounds it).
std::string Processado(const std::string& conteudo) {
  // The nfeProc and protNFe both say 9.99, so the expected output shows which of the two versions
  // MontarDocumento replaces.
  return "<nfeProc versao=\"9.99\" xmlns=\"" + NS + "\"><NFe xmlns=\"" + NS + "\">" + conteudo +
         "</NFe><protNFe versao=\"9.99\"><infProt>1</infProt></protNFe></nfeProc>\r\n";
}

TEST(MontarDocumento, LeiauteVemDoInfNFe) {
  struct Caso {
    const char* conteudo;
    const char* leiaute;
  };
  // The layout is the versao attribute of the first infNFe element (infNFeSupl does not count).
  // Either kind of quote works, and spaces around '=' are allowed. Only 2.00, 3.10 and 4.00 are
  // kept; any other value, no attribute, or an attribute whose name merely contains versao gives
  // 2.00.
  const std::vector<Caso> casos = {
      {"<infNFe versao=\"3.10\" Id=\"NFe1\"/>", "3.10"},
      {"<infNFe Id=\"NFe1\" versao=\"3.10\"/>", "3.10"},
      {"<infNFe Id=\"NFe1\"\r\n  versao = '4.00' />", "4.00"},
      {"<infNFe Id=\"NFe1\" versao=\"4.00\"><ide/></infNFe>", "4.00"},
      {"<ns2:infNFe Id=\"NFe1\" versao=\"4.00\"/>", "4.00"},
      {"<infNFe versao=\"2.00\" Id=\"NFe1\"/>", "2.00"},
      {"<infNFe Id=\"NFe1\"/>", "2.00"},
      {"<infNFe Id=\"NFe1\" versao=\"5.00\"/>", "2.00"},
      {"<infNFe Id=\"versao\" xversao=\"4.00\"/>", "2.00"},
      {"<infNFeSupl versao=\"4.00\"/><infNFe Id=\"NFe1\" versao=\"3.10\"/>", "3.10"},
      {"<infNFe Id=\"NFe1\" versao=\"4.00\"/><infNFe Id=\"NFe2\" versao=\"2.00\"/>", "4.00"},
      // the old marker anywhere still labels the document 3.10, as it always did
      {"<infNFe Id=\"NFe1\" versao=\"4.00\"/><infNFe versao=\"3.10\"/>", "3.10"},
  };
  for (const auto& c : casos) {
    const std::string nfe = "<NFe xmlns=\"" + NS + "\">" + c.conteudo + "</NFe>";
    const std::string inicio = "<nfeProc versao=\"" + std::string(c.leiaute) + "\" xmlns=\"" + NS + "\">";
    const std::string protNFe = "<protNFe versao=\"9.99\"><infProt>1</infProt></protNFe>";
    // The plain form keeps the processed document and the protNFe version 9.99. Only the nfeProc
    // version becomes the layout, and the trailing CR LF goes.
    EXPECT_EQ(MontarDocumento(Processado(c.conteudo), "E", false), inicio + nfe + protNFe + "</nfeProc>")
        << c.conteudo;
    // The Informix form starts from the NFe and the protNFe on their own lines. It joins them
    // without the breaks, inside an nfeProc, and gives the protNFe the layout version with B11
    // before each of its tags.
    EXPECT_EQ(MontarDocumento(nfe + "\r\n" + protNFe + "\r\n", "E", true),
              inicio + nfe + B11 + "<protNFe versao=\"" + c.leiaute + "\"><infProt>1</infProt>" + B11 +
                  "</protNFe></nfeProc>")
        << c.conteudo;
  }
}

TEST(MontarDocumento, InformixEnvolveOInfProt) {
  const std::string documento =
      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\" versao=\"4.00\"/></NFe>\r\n"
      "<protNFe versao=\"4.00\"><infProt Id=\"P\">x</infProt></protNFe>\r\n";
  EXPECT_EQ(MontarDocumento(documento, "E", true),
            "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
            "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe1\" versao=\"4.00\"/></NFe>"
            "           <protNFe versao=\"4.00\"><infProt Id=\"P\">x</infProt>           </protNFe></nfeProc>");
  // Without an NFe the fragments still stand around whatever was found.
  EXPECT_EQ(MontarDocumento("<infProt>x</infProt>\r\n", "E", true),
            "<nfeProc versao=\"2.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
            "           <protNFe versao=\"2.00\"><infProt>x</infProt>           </protNFe></nfeProc>");
}

// The attribute whose value names the procNFe schema, written here in mixed case, is dropped. The
// lowercase one naming nfe_v2.00.xsd stays.
TEST(MontarDocumento, SchemaLocationRemovidoEmQualquerCaixa) {
  const std::string documento =
      "<nfeProc versao=\"2.00\" xmlns=\"" + NS + "\"><NFe xmlns=\"" + NS +
      "\" XSI:SchemaLocation=\"HTTP://www.portalfiscal.inf.br/NFe procNFe_V2.00.XSD\""
      " xsi:schemaLocation=\"" + NS + " nfe_v2.00.xsd\"><infNFe versao=\"2.00\" Id=\"NFe1\"/></NFe>"
      "<protNFe versao=\"2.00\"><infProt>x</infProt></protNFe></nfeProc>\r\n";
  EXPECT_EQ(MontarDocumento(documento, "E", false),
            "<nfeProc versao=\"2.00\" xmlns=\"" + NS + "\"><NFe xmlns=\"" + NS + "\" xsi:schemaLocation=\"" + NS +
                " nfe_v2.00.xsd\"><infNFe versao=\"2.00\" Id=\"NFe1\"/></NFe>"
                "<protNFe versao=\"2.00\"><infProt>x</infProt></protNFe></nfeProc>");
}

// A document with no NFe gives nothing for E, and an invoice given as C gives nothing on either
// path. On Informix, a C document with an event comes back as it was, minus its final CR LF.
TEST(MontarDocumento, CorpoVazio) {
  const std::string evento = "<procEventoNFe versao=\"1.00\"><evento><chNFe>1</chNFe></evento></procEventoNFe>\r\n";
  const std::string nota = Processado("<infNFe Id=\"NFe1\" versao=\"4.00\"/>");
  EXPECT_EQ(MontarDocumento(evento, "E", false), "");  // no NFe element: no nfeProc
  EXPECT_EQ(MontarDocumento(nota, "C", false), "");
  EXPECT_EQ(MontarDocumento(nota, "C", true), "");
  EXPECT_EQ(MontarDocumento(evento, "C", true), evento.substr(0, evento.size() - 2));
}

// The run module reads the row's document column, and the protocol column under Informix.
TEST(MontarXml, LeAsColunasDaLinha) {
  struct Caso {
    const char* tipo;
    std::string esperado;
  };
  // Under Informix the document column and the NFE_PROT column are joined, each followed by CR LF.
  // Under ORACLE only the document column is read. The document's LF becomes CR LF here too.
  const std::vector<Caso> casos = {
      {"Informix", "<NFe>ç</NFe>\r\n<protNFe/>\r\n"},
      {"ORACLE", "<NFe>ç</NFe>\r\n"},
  };
  using Acesso = run::AcessoTesteKIVVW;
  for (const auto& c : casos) {
    run::TdmKIVVW dm;
    // The schema names the document column "XML_NFE", while the result set spells it "xml_nfe", so
    // the column is found regardless of case.
    Acesso::Schema(dm)->Origem()->Result()->Set_Dados("XML_NFE");
    Acesso::BD(dm).SetTipo(c.tipo);
    Acesso::Selecao(dm) = db::Conjunto({"xml_nfe", "NFE_PROT"}, {{std::string("<NFe>ç</NFe>\n"), std::string("<protNFe/>")}});
    // MontarXml reads the current row, so the set must be placed on its first row before the call.
    Acesso::Selecao(dm).Primeiro();
    EXPECT_EQ(dm.MontarXml(), c.esperado) << c.tipo;

    // A null document column and no protocol column. ORACLE gives an empty text, and Informix
    // throws when it looks up NFE_PROT.
    Acesso::Selecao(dm) = db::Conjunto({"XML_NFE"}, {{std::nullopt}});
    Acesso::Selecao(dm).Primeiro();
    if (std::string(c.tipo) == "ORACLE")
      EXPECT_EQ(dm.MontarXml(), "");
    else
      EXPECT_ANY_THROW(dm.MontarXml());  // the protocol column is missing
  }
}

}  // namespace
}  // namespace kiv::nfe
