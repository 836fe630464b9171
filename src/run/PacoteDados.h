#pragma once
// The register's file: an XML data packet (DATAPACKET, its METADATA/FIELDS and one ROW per
// entry under ROWDATA), read and written with libxml2.
#include <string>

#include "run/TabelaEnviados.h"

namespace kiv::run::registro {

// The entries of a data packet; throws std::runtime_error with the reason it is not one.
Tabela InterpretarPacote(const std::string& conteudo);

// The table, in the order given, as a data packet, written with libxml2's writer so whatever the
// values hold is escaped correctly.
std::string SerializarPacote(const Ordem& ordem);

}  // namespace kiv::run::registro
