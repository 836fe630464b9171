#pragma once
// Canal: one libcurl easy handle and the exchange it carries, so that several exchanges can be
// in flight at once over a multi handle's kept-alive connections.
#include <chrono>
#include <string>
#include <string_view>

#include "soap/Curl.h"

namespace kiv::soap {

// A reply larger than this is refused rather than held in memory.
inline constexpr size_t kMaximoResposta = size_t{64} << 20;

struct Canal {
  // Makes the handle with the options every exchange shares. libcurl holds the channel's address
  // (its private pointer, error buffer and the data of its callbacks), so a channel is never
  // copied or moved: it is owned through a pointer for as long as its handle lives.
  explicit Canal(std::chrono::seconds idadeConexao);
  Canal(const Canal&) = delete;
  Canal& operator=(const Canal&) = delete;
  Canal(Canal&&) = delete;
  Canal& operator=(Canal&&) = delete;

  // Readies the channel for the exchange posting `texto` to `endereco`.
  void Preparar(std::string texto, const std::string& endereco);
  // The reply as UTF-8 text, or the exchange's failure (ErroHTTP).
  std::string Resultado(CURLcode r);
  // Lets go of the request and reply texts of an ended exchange.
  void Liberar();

  Curl curl;
  char erro[CURL_ERROR_SIZE] = {};
  std::string requisicao;  // owned while libcurl reads it
  std::string_view restante;
  std::string resposta;
  std::string textoStatus;
  std::string url;
  bool excedeu = false;
  bool ocupado = false;
  unsigned long ticket = 0;
  std::string certificado;  // the certificate setting its handle carries ("": libcurl's defaults)

 private:
  static size_t Ler(char* destino, size_t tamanho, size_t n, void* usuario);
  static size_t Escrever(char* dados, size_t, size_t n, void* usuario);
  static size_t Cabecalho(char* dados, size_t, size_t n, void* usuario);
};

}  // namespace kiv::soap
