// The owners of the database clients' handles (Firebird's and ODBC's): a moved-from owner
// releases nothing, the moved-to one releases once, a self-move keeps the handle held, and a move
// onto a holding owner releases what it held. Under AddressSanitizer (make test-sanitize) a
// second release shows too.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "db/Firebird.h"
#include "db/Odbc.h"

namespace {

std::vector<FB_API_HANDLE> liberados;
void Liberar(FB_API_HANDLE& h) noexcept { liberados.push_back(h); }
using HandleContado = kiv::db::firebird::Handle<Liberar>;

HandleContado Com(FB_API_HANDLE valor) {
  HandleContado h;
  *h.Ptr() = valor;
  return h;
}

TEST(Posse, AFirebirdHandleIsReleasedOnceByItsLastOwner) {
  liberados.clear();
  {
    HandleContado a = Com(7);
    HandleContado b(std::move(a));
    { HandleContado vazio(std::move(a)); }
    EXPECT_TRUE(liberados.empty()) << "a moved-from owner released the handle";
    EXPECT_FALSE(a);
    a = std::move(b);
    HandleContado& mesmo = a;
    a = std::move(mesmo);
    EXPECT_TRUE(liberados.empty()) << "a self-move released the handle";
    EXPECT_EQ(a.get(), FB_API_HANDLE{7});
    HandleContado outro = Com(9);
    outro = std::move(a);
    EXPECT_EQ(liberados, std::vector<FB_API_HANDLE>{9}) << "the handle the moved-to owner held";
    EXPECT_EQ(outro.get(), FB_API_HANDLE{7});
  }
  EXPECT_EQ(liberados, (std::vector<FB_API_HANDLE>{9, 7}));
  // A handle the client already released (commit, close) is forgotten, not released again.
  liberados.clear();
  { Com(5).Esquecer(); }
  EXPECT_TRUE(liberados.empty());
}

TEST(Posse, AnOdbcHandleStaysUsableThroughEveryMove) {
  using kiv::db::odbc::Handle;
  Handle a(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  const SQLHANDLE h = a.get();
  ASSERT_NE(h, nullptr);
  Handle b(std::move(a));
  { Handle vazio(std::move(a)); }
  EXPECT_EQ(a.get(), nullptr);
  a = std::move(b);
  Handle& mesmo = a;
  a = std::move(mesmo);
  EXPECT_EQ(a.get(), h) << "a self-move released the handle";
  Handle outro(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
  outro = std::move(a);
  EXPECT_EQ(outro.get(), h);
  // The driver manager still knows the handle: it was not freed on the way.
  EXPECT_TRUE(SQL_SUCCEEDED(SQLSetEnvAttr(outro.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)));
}

}  // namespace
