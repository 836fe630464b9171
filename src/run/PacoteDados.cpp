/*
 * Turns the register's data packet into a Tabela with libxml2, and writes a table back out in the
 * same shape. Reading refuses any DOCTYPE, requires a DATAPACKET root, requires METADATA/FIELDS to
 * declare the four register columns, and then takes each ROW's attributes into a key/type pair and
 * its answer. Writing emits fixed metadata for the same four columns and one ROW per entry, in the
 * order given. The Nome, Filho and ValorAtributo helpers walk the parsed tree for the reader.
 */
#include "run/PacoteDados.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlwriter.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "run/RegistroEnviados.h"

namespace kiv::run::registro {
namespace {

// The order matters: index 0 is the key, 1 the type, 2 the status and 3 the description, and both
// the values array in the reader and the FIELDS that the writer emits follow it.
constexpr std::array<const TCampoEnviados*, 4> kCampos{&stfEnviadosCHAVE_NFE, &stfEnviadosTIPO, &stfEnviadosStatus,
                                                       &stfEnviadosDESCRICAO};

using Documento = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;
using ContextoLeitura = std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)>;

// Only element nodes match, so text or comment nodes are passed over.
bool Nome(const xmlNode* no, const char* nome) {
  return no->type == XML_ELEMENT_NODE && xmlStrcmp(no->name, BAD_CAST nome) == 0;
}

// A null parent gives null, so a chained lookup such as Filho(Filho(raiz, ...), ...) yields null
// when the outer element is missing. Only the first match is returned.
const xmlNode* Filho(const xmlNode* pai, const char* nome) {
  for (const xmlNode* f = pai ? pai->children : nullptr; f; f = f->next)
    if (Nome(f, nome)) return f;
  return nullptr;
}

std::string ValorAtributo(const xmlAttr* a) {
  const xmlNode* filho = a->children;
  if (!filho) return {};
  // A single text child already holds the value. Otherwise xmlNodeListGetString joins the children
  // and substitutes entity references.
  if (!filho->next && filho->type == XML_TEXT_NODE) return reinterpret_cast<const char*>(filho->content);
  xmlChar* v = xmlNodeListGetString(a->doc, filho, 1);
  std::string r = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return r;
}

// A DOCTYPE could declare entities that expand without bound; a data packet has none.
void RecusarDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  // _private points at the flag in InterpretarPacote, which lets the caller tell this stop apart
  // from a malformed document.
  auto* contexto = static_cast<xmlParserCtxtPtr>(ctx);
  *static_cast<bool*>(contexto->_private) = true;
  xmlStopParser(contexto);
}

// The empty handler keeps libxml2 from printing; the error still reaches ctx->lastError for the
// message below.
void Silenciar(void*, xmlErrorPtr) {}

}  // namespace

Tabela InterpretarPacote(const std::string& conteudo) {
  if (conteudo.empty()) throw std::runtime_error("XML inválido: o arquivo está vazio");
  // libxml2 takes the length as an int, so a larger size would not survive the cast.
  if (conteudo.size() > static_cast<size_t>(INT32_MAX)) throw std::runtime_error("o arquivo é grande demais");
  ContextoLeitura ctx(xmlCreateMemoryParserCtxt(conteudo.data(), static_cast<int>(conteudo.size())),
                      &xmlFreeParserCtxt);
  if (!ctx) throw std::runtime_error("sem memória para ler o XML");
  bool doctype = false;
  xmlCtxtUseOptions(ctx.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS |
                                   XML_PARSE_COMPACT);
  ctx->_private = &doctype;
  ctx->sax->internalSubset = &RecusarDoctype;
  ctx->sax->serror = &Silenciar;
  xmlParseDocument(ctx.get());
  // Taking the tree out of the context makes doc its owner, so it is freed on every throw below.
  Documento doc(std::exchange(ctx->myDoc, nullptr), &xmlFreeDoc);
  // This is checked before well-formedness because xmlStopParser also leaves the document marked
  // as not well-formed, and this message is the precise one.
  if (doctype) throw std::runtime_error("declaração DOCTYPE não é aceita");
  if (!ctx->wellFormed || !doc) {
    std::string motivo = ctx->lastError.message ? ctx->lastError.message : "XML inválido";
    while (!motivo.empty() && (motivo.back() == '\n' || motivo.back() == ' ')) motivo.pop_back();
    throw std::runtime_error("XML inválido na linha " + std::to_string(ctx->lastError.line) + ": " + motivo);
  }

  const xmlNode* raiz = xmlDocGetRootElement(doc.get());
  if (!raiz || !Nome(raiz, "DATAPACKET"))
    throw std::runtime_error(std::string("o elemento raiz é ") + (raiz ? reinterpret_cast<const char*>(raiz->name) : "") +
                             ", e não DATAPACKET");
  // A missing METADATA gives null to the inner lookup, which then gives null itself, so one check
  // covers both elements.
  const xmlNode* campos = Filho(Filho(raiz, "METADATA"), "FIELDS");
  if (!campos) throw std::runtime_error("falta o elemento METADATA/FIELDS");
  for (const auto* campo : kCampos) {
    bool declarado = false;
    // Each required column must appear as the attrname of some FIELD. Extra FIELDs are allowed,
    // and the scan stops at the first match.
    for (const xmlNode* f = campos->children; f && !declarado; f = f->next)
      if (Nome(f, "FIELD"))
        if (const xmlAttr* a = xmlHasProp(f, BAD_CAST "attrname")) declarado = ValorAtributo(a) == campo->nome;
    if (!declarado) throw std::runtime_error("a coluna " + std::string(campo->nome) + " não está declarada em FIELDS");
  }
  const xmlNode* linhas = Filho(raiz, "ROWDATA");
  if (!linhas) throw std::runtime_error("falta o elemento ROWDATA");

  Tabela tabela;
  for (const xmlNode* linha = linhas->children; linha; linha = linha->next) {
    if (!Nome(linha, "ROW")) continue;
    std::array<std::string, 4> valores;
    // Attributes outside the four columns are ignored; a missing attribute leaves its value empty.
    for (const xmlAttr* a = linha->properties; a; a = a->next)
      for (size_t c = 0; c < kCampos.size(); ++c)
        if (xmlStrcmp(a->name, BAD_CAST kCampos[c]->nome.data()) == 0) valores[c] = ValorAtributo(a);
    // Values are held as the columns hold them, whoever wrote the file; the first entry of a
    // pair is the one a lookup would find.
    tabela.try_emplace(Par{stfEnviadosCHAVE_NFE.Ajustar(valores[0]), stfEnviadosTIPO.Ajustar(valores[1])},
                       Resposta{stfEnviadosStatus.Ajustar(valores[2]), stfEnviadosDESCRICAO.Ajustar(valores[3])});
  }
  return tabela;
}

namespace {

using Escritor = std::unique_ptr<xmlTextWriter, decltype(&xmlFreeTextWriter)>;
using Buffer = std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)>;

// The libxml2 writer calls return a negative number on failure.
void Verificar(int rc) {
  if (rc < 0) throw std::runtime_error("falha ao gerar o XML");
}

}  // namespace

std::string SerializarPacote(const Ordem& ordem) {
  Buffer buffer(xmlBufferCreate(), &xmlBufferFree);
  if (!buffer) throw std::runtime_error("sem memória para gerar o XML");
  Escritor w(xmlNewTextWriterMemory(buffer.get(), 0), &xmlFreeTextWriter);
  if (!w) throw std::runtime_error("sem memória para gerar o XML");
  // The writer reads each argument up to its NUL, so only the data pointer is passed.
  const auto x = [](std::string_view s) { return BAD_CAST s.data(); };
  // Each nesting level is indented by one space.
  Verificar(xmlTextWriterSetIndent(w.get(), 1));
  Verificar(xmlTextWriterSetIndentString(w.get(), BAD_CAST " "));
  Verificar(xmlTextWriterStartDocument(w.get(), "1.0", "UTF-8", "yes"));
  Verificar(xmlTextWriterStartElement(w.get(), x("DATAPACKET")));
  Verificar(xmlTextWriterWriteAttribute(w.get(), x("Version"), x("2.0")));
  Verificar(xmlTextWriterStartElement(w.get(), x("METADATA")));
  Verificar(xmlTextWriterStartElement(w.get(), x("FIELDS")));
  for (const auto* campo : kCampos) {
    Verificar(xmlTextWriterStartElement(w.get(), x("FIELD")));
    Verificar(xmlTextWriterWriteAttribute(w.get(), x("attrname"), x(campo->nome)));
    Verificar(xmlTextWriterWriteAttribute(w.get(), x("fieldtype"), x("string")));
    Verificar(xmlTextWriterWriteAttribute(w.get(), x("WIDTH"), x(std::to_string(campo->largura))));
    Verificar(xmlTextWriterEndElement(w.get()));
  }
  Verificar(xmlTextWriterEndElement(w.get()));  // FIELDS
  Verificar(xmlTextWriterStartElement(w.get(), x("PARAMS")));
  Verificar(xmlTextWriterEndElement(w.get()));
  Verificar(xmlTextWriterEndElement(w.get()));  // METADATA
  Verificar(xmlTextWriterStartElement(w.get(), x("ROWDATA")));
  // Each entry points at a pair held in the table, and rows come out in the order's sequence.
  for (const auto* entrada : ordem) {
    const auto& [par, resposta] = *entrada;
    Verificar(xmlTextWriterStartElement(w.get(), x("ROW")));
    Verificar(xmlTextWriterWriteAttribute(w.get(), x(stfEnviadosCHAVE_NFE.nome), x(par.chave)));
    Verificar(xmlTextWriterWriteAttribute(w.get(), x(stfEnviadosTIPO.nome), x(par.tipo)));
    Verificar(xmlTextWriterWriteAttribute(w.get(), x(stfEnviadosStatus.nome), x(resposta.status)));
    Verificar(xmlTextWriterWriteAttribute(w.get(), x(stfEnviadosDESCRICAO.nome), x(resposta.descricao)));
    Verificar(xmlTextWriterEndElement(w.get()));
  }
  Verificar(xmlTextWriterEndDocument(w.get()));  // closes ROWDATA and DATAPACKET
  // Flushing moves the writer's pending output into the buffer before the buffer is read.
  Verificar(xmlTextWriterFlush(w.get()));
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<size_t>(xmlBufferLength(buffer.get())));
}

}  // namespace kiv::run::registro
