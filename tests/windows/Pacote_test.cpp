// The DLL's boundary as a Windows host meets it: the three functions found by name, the texts as
// OLE automation strings (BSTR) the host owns, the variable's previous string released and
// replaced, the path a UTF-16 string.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>

#include <string>

#include "platform/Biblioteca.h"

namespace {

using kiv::plataforma::Biblioteca;
using kiv::plataforma::Funcao;

struct Pacote {
  Biblioteca dll{KIV_DLL_PATH};
  bool (*kiv)() = Funcao<bool (*)()>(dll, "Kiv");
  void (*config)(BSTR*) = Funcao<void (*)(BSTR*)>(dll, "Config");
  void (*executa)(BSTR*, const wchar_t*) = Funcao<void (*)(BSTR*, const wchar_t*)>(dll, "Executa");
};

std::wstring Texto(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

TEST(PacoteWindows, TextsCrossAsStringsTheHostOwnsAndTheOldOneIsReplaced) {
  Pacote p;
  ASSERT_TRUE(p.kiv && p.config && p.executa);
  EXPECT_TRUE(p.kiv());

  const std::wstring descritor = L"TITULO|WebService VW|SOAP|I@Url|Url|String|null|350|Url: Endereço do Webservice";
  BSTR texto = SysAllocString(L"o valor anterior, que o pacote libera");
  p.config(&texto);
  EXPECT_EQ(Texto(texto), descritor);
  p.config(&texto);  // again over its own string
  EXPECT_EQ(Texto(texto), descritor);
  SysFreeString(texto);

  // A job file that is not there: the framed log with its error line, every line ended by CR LF.
  BSTR log = SysAllocString(L"anterior");
  p.executa(&log, L"C:\\não existe\\job.xml");
  const std::wstring l = Texto(log);
  EXPECT_EQ(l.rfind(L"\r\n---------------------------------------------------\r\nIniciando transferência de arquivos: ", 0), 0u);
  EXPECT_NE(l.find(L"Erro: Ao ler configuração - "), std::wstring::npos) << l.size();
  EXPECT_NE(l.find(L"C:\\não existe\\job.xml"), std::wstring::npos) << "the path arrives whole";
  EXPECT_EQ(l.substr(l.size() - 2), L"\r\n");
  SysFreeString(log);

  // No variable, no path: nothing happens and nothing crosses back as a failure.
  p.executa(nullptr, L"x.xml");
  BSTR semCaminho = nullptr;
  p.executa(&semCaminho, nullptr);
  EXPECT_NE(Texto(semCaminho).find(L"Erro"), std::wstring::npos);
  SysFreeString(semCaminho);
  p.config(nullptr);
}

}  // namespace
