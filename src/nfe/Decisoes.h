#pragma once
// The delivery rules: for a document text and its key, checked against the day's register, what
// each delivery path does with a row or a file. Pure functions; the delivery runs only act on
// what they return.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::nfe {

// Whether the register holds the pair (key, kind).
using ConsultaRegistro = std::function<bool(const std::string& chave, const std::string& tipo)>;

// The kinds still to deliver, in order: none, "E", "C", or "E" then "C".
std::vector<std::string> DecidirEnvio(std::string_view documento, const std::string& chave,
                                      const ConsultaRegistro& registroContem);

// What a delivery path does with a row or a file: the kinds to deliver (or to write as files),
// in order, and the line it logs before acting ("" when none).
struct Decisao {
  std::vector<std::string> tipos;
  std::string_view linha;
  bool operator==(const Decisao&) const = default;
};

// A row delivered from memory. Informix dealers keep the vehicle detail or an old-style
// cancellation beside the invoice: only those go, only as invoices, and only while the register
// does not hold the invoice ("Entrou teste informix"). Every other engine delivers what
// DecidirEnvio yields, without a line of its own.
Decisao DecidirEnvioMemoria(std::string_view documento, const std::string& chave, bool informix,
                            const ConsultaRegistro& registroContem);

// A row of the file path, for every engine: the files to write, by kind (the e_ file before the
// c_ file), and "Entrou teste 1" (both), "Entrou teste 2" (c_ only) or "Entrou teste 3" (e_ only).
Decisao DecidirArquivos(std::string_view documento, const std::string& chave, const ConsultaRegistro& registroContem);

// The kind a file of the file path goes as: "C" when its name, right after the folder, begins
// with "c_". Only that place is looked at, so a folder (or a mask) with "/c_" in it cannot turn
// an invoice into a cancellation.
std::string TipoDoArquivo(std::string_view caminho, std::string_view pasta);

// A loaded file of the file path: delivered once with its kind, or not at all. Informix needs
// the vehicle detail with the protocol, or the event tag ("Entrou teste informix"); every other
// engine the protocol or the event tag, without a line of its own.
Decisao DecidirEnvioArquivo(std::string_view documento, const std::string& tipo, bool informix);

}  // namespace kiv::nfe
