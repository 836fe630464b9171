/*
 * Builds the diagnostic block a delivery path logs for a document. Each form is a constant table
 * of line descriptions, and BlocoDiagnostico walks the chosen table in order, turning each entry
 * into one log line. A line is either its fixed text alone, or that text followed by a marker's
 * position, the key, or the register's answer for a kind.
 */
#include "nfe/Diagnostico.h"

#include <span>

#include "comum/Vocabulario.h"
#include "nfe/Documento.h"
#include "nfe/Tags.h"

namespace kiv::nfe {
namespace {

// One line of a block: a fixed text, the position of a marker, the key, or whether the register
// holds the key with a kind.
struct Linha {
  enum Tipo { Fixa, Marcador, Chave, Registro } tipo;
  std::string_view texto;
  std::string_view valor = {};  // the marker, or the kind
};

// The register is consulted only for the kind in valor; texto is just the line's label.
constexpr Linha kMemoria[] = {
    {Linha::Fixa, vocabulario::kDadosXml},
    {Linha::Marcador, "      Tag <infProt: ", kMarcadorProtocolo},
    {Linha::Marcador, "      Tag <veicProd: ", kMarcadorVeiculo},
    {Linha::Marcador, "      Tag <procCancNFe: ", kMarcadorCancelamentoAntigo},
    {Linha::Chave, vocabulario::kChave},
    {Linha::Registro, vocabulario::kTipoE, vocabulario::kTipoNFe},
    {Linha::Fixa, vocabulario::kFimDados},
};

constexpr Linha kArquivo[] = {
    {Linha::Fixa, vocabulario::kDadosXml},
    {Linha::Marcador, "      Tag <infProt: ", kMarcadorProtocolo},
    {Linha::Marcador, "      Tag <procEventoNFe: ", kMarcadorTagEvento},
    {Linha::Chave, vocabulario::kChave},
    {Linha::Registro, vocabulario::kTipoC, vocabulario::kTipoCancelamento},
    {Linha::Registro, vocabulario::kTipoE, vocabulario::kTipoNFe},
    {Linha::Fixa, vocabulario::kFimDados},
};

// This form has no key or register lines, so chave and registroContem go unused for it.
constexpr Linha kArquivoInformix[] = {
    {Linha::Fixa, "----- Dados Xml ------"},
    {Linha::Marcador, "      Tag <veicProd: ", kMarcadorVeiculo},
    {Linha::Marcador, "      Tag <infProt: ", kMarcadorProtocolo},
    {Linha::Marcador, "      Tag <procCancNFe: ", kMarcadorCancelamentoAntigo},
    {Linha::Fixa, "Fim dados xml"},
};

std::span<const Linha> Forma(FormaDiagnostico forma) {
  switch (forma) {
    case FormaDiagnostico::Memoria: return kMemoria;
    case FormaDiagnostico::Arquivo: return kArquivo;
    case FormaDiagnostico::ArquivoInformix: return kArquivoInformix;
  }
  // Reached only for a value outside the enum: the empty span yields an empty block.
  return {};
}

}  // namespace

std::vector<std::string> BlocoDiagnostico(FormaDiagnostico forma, std::string_view documento, const std::string& chave,
                                          const ConsultaRegistro& registroContem) {
  const auto linhas = Forma(forma);
  std::vector<std::string> bloco;
  // Each table entry gives exactly one line.
  bloco.reserve(linhas.size());
  for (const Linha& l : linhas) {
    std::string s(l.texto);
    switch (l.tipo) {
      case Linha::Fixa: break;
      // Positions are 1-based and 0 when absent, so "      Tag <infProt: 0" means no protocol; a
      // marker at the first character gives 1.
      case Linha::Marcador: s += std::to_string(PosicaoMarcador(documento, l.valor)); break;
      case Linha::Chave: s += chave; break;
      // The register is called once per Registro entry, with the key and that entry's kind.
      case Linha::Registro: s += BoolTexto(registroContem(chave, std::string(l.valor))); break;
    }
    bloco.push_back(std::move(s));
  }
  return bloco;
}

}  // namespace kiv::nfe
