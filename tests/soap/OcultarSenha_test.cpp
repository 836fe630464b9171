// Addresses in the log lose their passwords, wherever a line shows one.
#include "soap/OcultarSenha.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OcultarSenha, ThePasswordOfEveryUserPartBecomesStars) {
  struct Caso {
    std::string texto, esperado;
  };
  const Caso casos[] = {
      {"https://user:secret@host/aakonline.asmx", "https://user:***@host/aakonline.asmx"},
      {"  http://user:secret@127.0.0.1:8080/x?a=b  ", "  http://user:***@127.0.0.1:8080/x?a=b  "},
      // a password may hold what its user part allows unencoded, "@" and ":" included
      {"https://user:p@ss:w;o,r'd(x)@host/", "https://user:***@host/"},
      {"https://user:p%40ss@[::1]:443/", "https://user:***@[::1]:443/"},
      // inside the failure messages of an exchange
      {"Unauthorized (401) - 'https://u:secret@host/ws'", "Unauthorized (401) - 'https://u:***@host/ws'"},
      {"Invalid url 'ftp://u:secret@host/x' - only supports 'http' and 'https' schemes",
       "Invalid url 'ftp://u:***@host/x' - only supports 'http' and 'https' schemes"},
      {"Invalid url 'u:secret@host/x' - only supports", "Invalid url 'u:***@host/x' - only supports"},
      {"http:/u:secret@host", "http:/u:***@host"},
      {"a http://a:1@h and https://b:2@k", "a http://a:***@h and https://b:***@k"},
      // nothing to hide
      {"https://user@host/x", "https://user@host/x"},
      {"https://user:@host/x", "https://user:@host/x"},
      {"http://host:8080/x", "http://host:8080/x"},
      {"http://host/a@b", "http://host/a@b"},
      {"Failed to connect to 127.0.0.1 port 9: Connection refused", "Failed to connect to 127.0.0.1 port 9: Connection refused"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(kiv::soap::OcultarSenhas(c.texto), c.esperado) << c.texto;
}

}  // namespace
