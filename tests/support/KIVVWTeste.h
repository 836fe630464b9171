#pragma once
// What the tests and the benchmarks reach inside a run's data module: its register, HTTP client,
// selection, connection and configuration, and the delivery of a single document.
#include <memory>
#include <string>

#include "run/udmKIVVW.h"

namespace kiv::run {

struct AcessoTesteKIVVW {
  static TRegistroEnviados& Registro(TdmKIVVW& dm) { return dm.cdsEnviados; }
  static soap::THTTPReqResp& Http(TdmKIVVW& dm) { return *dm.HTTPReqResp; }
  static db::Conjunto& Selecao(TdmKIVVW& dm) { return dm.cdsNFe; }
  static db::TBD& BD(TdmKIVVW& dm) { return *dm.oBD; }
  static std::shared_ptr<config::IXMLTSelecao> Schema(const TdmKIVVW& dm) { return dm.ISChema; }
  static void SetSchema(TdmKIVVW& dm, std::shared_ptr<config::IXMLTSelecao> schema) { dm.ISChema = std::move(schema); }
  // Delivers one document of kind "E" or "C" to the web service and records an accepted one,
  // waiting for the answer: the run's three delivery steps, one after the other.
  static void TransmitirNFe(TdmKIVVW& dm, const std::string& documento, const std::string& tipo);
};

}  // namespace kiv::run
