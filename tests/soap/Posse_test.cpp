// The owners of libcurl's handles: libcurl holds a channel's address, so a channel is neither
// copied nor moved and its handle leads back to it.
#include <gtest/gtest.h>

#include <type_traits>

#include "soap/Canal.h"
#include "soap/HTTPReqResp.h"

namespace {

using kiv::soap::Canal;

static_assert(!std::is_copy_constructible_v<Canal> && !std::is_move_constructible_v<Canal>);
static_assert(!std::is_copy_assignable_v<Canal> && !std::is_move_assignable_v<Canal>);
static_assert(!std::is_move_constructible_v<kiv::soap::THTTPReqResp>);

TEST(Posse, AChannelsHandleLeadsBackToTheChannelAndItsErrorBuffer) {
  kiv::soap::IniciarCurl();
  Canal canal(std::chrono::seconds(60));
  Canal* privado = nullptr;
  ASSERT_EQ(curl_easy_getinfo(canal.curl.get(), CURLINFO_PRIVATE, &privado), CURLE_OK);
  EXPECT_EQ(privado, &canal);
  // A failed exchange's words land in the channel's own buffer.
  canal.Preparar("x", "http://127.0.0.1:1/ws");
  kiv::soap::Definir(canal.curl.get(), CURLOPT_URL, "http://127.0.0.1:1/ws");
  const CURLcode r = curl_easy_perform(canal.curl.get());
  ASSERT_NE(r, CURLE_OK);
  EXPECT_NE(canal.erro[0], '\0');
  EXPECT_THROW(canal.Resultado(r), kiv::soap::ErroHTTP);
}

}  // namespace
