#include "db/CaracteresFirebird.h"

#include "db/ValorCampo.h"
#include "platform/PaginaCodigo.h"

namespace kiv::db::firebird {
namespace {

struct Conjunto {
  int id;
  const char* pagina;  // the iconv name; nullptr: bytes read as TextoDoCliente reads them
  int bytesPorCaractere;
};

// The sets a Firebird 3 database knows, with the code page that holds each one.
constexpr Conjunto kConjuntos[] = {
    {0, nullptr, 1},          // NONE
    {1, nullptr, 1},          // OCTETS
    {2, nullptr, 1},          // ASCII
    {3, nullptr, 3},          // UNICODE_FSS
    {4, nullptr, 4},          // UTF8
    {5, "SHIFT_JIS", 2},      // SJIS_0208
    {6, "EUC-JP", 2},         // EUCJ_0208
    {9, "CP737", 1},          // DOS737
    {10, "CP437", 1},         // DOS437
    {11, "CP850", 1},         // DOS850
    {12, "CP865", 1},         // DOS865
    {13, "CP860", 1},         // DOS860
    {14, "CP863", 1},         // DOS863
    {15, "CP775", 1},         // DOS775
    {16, "CP858", 1},         // DOS858
    {17, "CP862", 1},         // DOS862
    {18, "CP864", 1},         // DOS864
    {19, "NEXTSTEP", 1},      // NEXT
    {21, "ISO-8859-1", 1},    // ISO8859_1
    {22, "ISO-8859-2", 1},    // ISO8859_2
    {23, "ISO-8859-3", 1},    // ISO8859_3
    {34, "ISO-8859-4", 1},    // ISO8859_4
    {35, "ISO-8859-5", 1},    // ISO8859_5
    {36, "ISO-8859-6", 1},    // ISO8859_6
    {37, "ISO-8859-7", 1},    // ISO8859_7
    {38, "ISO-8859-8", 1},    // ISO8859_8
    {39, "ISO-8859-9", 1},    // ISO8859_9
    {40, "ISO-8859-13", 1},   // ISO8859_13
    {44, "CP949", 2},         // KSC_5601
    {45, "CP852", 1},         // DOS852
    {46, "CP857", 1},         // DOS857
    {47, "CP861", 1},         // DOS861
    {48, "CP866", 1},         // DOS866
    {49, "CP869", 1},         // DOS869
    {51, "CP1250", 1},        // WIN1250
    {52, "CP1251", 1},        // WIN1251
    {53, "WINDOWS-1252", 1},  // WIN1252
    {54, "CP1253", 1},        // WIN1253
    {55, "CP1254", 1},        // WIN1254
    {56, "BIG5", 2},          // BIG_5
    {57, "GB2312", 2},        // GB_2312
    {58, "CP1255", 1},        // WIN1255
    {59, "CP1256", 1},        // WIN1256
    {60, "CP1257", 1},        // WIN1257
    {63, "KOI8-R", 1},        // KOI8R
    {64, "KOI8-U", 1},        // KOI8U
    {65, "CP1258", 1},        // WIN1258
    {66, "TIS-620", 1},       // TIS620
    {67, "GBK", 2},           // GBK
    {68, "IBM943", 2},        // CP943C
    {69, "GB18030", 4},       // GB18030
};

const Conjunto* Achar(int id) {
  for (const Conjunto& c : kConjuntos)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace

int BytesPorCaractere(int conjunto) {
  const Conjunto* c = Achar(conjunto);
  return c ? c->bytesPorCaractere : 1;
}

std::string TextoDoConjunto(std::string bytes, int conjunto) {
  const Conjunto* c = Achar(conjunto);
  if (c && c->pagina && !plataforma::SoAscii(bytes))
    if (auto texto = plataforma::DeCharset(bytes, c->pagina)) return std::move(*texto);
  return TextoDoCliente(std::move(bytes));
}

}  // namespace kiv::db::firebird
