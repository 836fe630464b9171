// The reason a refusal line gives when the reply has no MsgRetorno.
#include "soap/MotivoRecusa.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kiv::soap::MotivoRecusa;

TEST(MotivoRecusa, TheRepliesOwnReasonWhenItHasNoMsgRetorno) {
  struct Caso {
    const char* nome;
    std::string resposta;
    std::string motivo;
  };
  const std::string longo(250, 'x');
  const std::string acentos(199, 'x');
  const Caso casos[] = {
      // MsgRetorno, even empty, is the message as it stands
      {"MsgRetorno", "<r><CodRetorno>215</CodRetorno><MsgRetorno> Rejei&#231;&#227;o </MsgRetorno></r>", " Rejei&#231;&#227;o "},
      {"ns2:MsgRetorno", "<ns2:MsgRetorno>x</ns2:MsgRetorno><soap:Reason><soap:Text>y</soap:Text></soap:Reason>", "x"},
      {"empty MsgRetorno beside a fault", "<MsgRetorno></MsgRetorno><faultstring>y</faultstring>", ""},
      // SOAP 1.2 fault
      {"SOAP 1.2 Reason/Text",
       "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body><env:Fault><env:Code><env:Value>"
       "env:Receiver</env:Value></env:Code><env:Reason><env:Text xml:lang=\"pt-BR\">Erro interno: &lt;NFe&gt; &amp; "
       "lote</env:Text><env:Text xml:lang=\"en\">Internal</env:Text></env:Reason></env:Fault></env:Body></env:Envelope>",
       "Erro interno: <NFe> & lote"},
      {"Reason without a prefix or a Text", "<Fault><Reason>  sem\r\n\ttexto  </Reason></Fault>", "sem texto"},
      {"Reason text as character data", "<s:Reason><s:Text><![CDATA[a <b> &amp; c]]></s:Text></s:Reason>", "a <b> &amp; c"},
      // SOAP 1.1 fault
      {"SOAP 1.1 faultstring",
       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault><faultcode>"
       "soap:Server</faultcode><faultstring>Server was unable to process request. ---&gt; Object reference not set."
       "</faultstring></soap:Fault></soap:Body></soap:Envelope>",
       "Server was unable to process request. ---> Object reference not set."},
      {"faultstring with a prefix and numeric entities", "<a:faultstring>Servi&#xE7;o &#8212; fora</a:faultstring>",
       "Serviço — fora"},
      // HTML page
      {"HTML title", "<!DOCTYPE html><HTML><HEAD><TITLE>\n  Servi&ccedil;o indispon&iacute;vel&nbsp;agora\n</TITLE></HEAD></HTML>",
       "Serviço indisponível\xC2\xA0" "agora"},
      {"title with markup and a comment", "<html><title lang=\"pt\">502 <b>Bad</b><!-- x --> Gateway</title></html>",
       "502 Bad Gateway"},
      {"unknown and broken entities stay", "<title>a &foo; &#xZZ; &#0; & b</title>", "a &foo; &#xZZ; &#0; & b"},
      {"line breaks from entities", "<title>a&#13;&#10;Erro b</title>", "a Erro b"},
      // nothing to tell
      {"no reason at all", "<html><body>Erro</body></html>", ""},
      {"unclosed title", "<html><title>Erro 500", ""},
      {"empty reply", "", ""},
      {"a compressed reply", std::string("\x1F\xE2\x80\xB9\x08\x00", 6), ""},
      // at most 200 characters, counted as characters
      {"long", "<faultstring>" + longo + "</faultstring>", std::string(200, 'x')},
      {"long with accented letters", "<faultstring>" + acentos + "çãé</faultstring>", acentos + "ç"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(MotivoRecusa(c.resposta), c.motivo);
  }
}

}  // namespace
