// The caFile as people bring it: PEM text, or the binary DER that a certificate export writes by
// default (".cer"). Both are trusted alike, over a real TLS connection on each target.
#include <gtest/gtest.h>

#include <string>

#include "http/net_http.h"
#include "stream/stream.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"
#include "support/update_scenario.h"

namespace orvex::test {
namespace {

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(TrustFileTest, ADerCertificateIsTrustedLikeItsPem) {
  PublishedDir server("tls_trust_file_der");
  server.Put("version.txt", "7\n");
  TempDir dir("orvex-trust");
  const std::string der = AsText(TestCaAnchors().at(0));
  WriteFile(dir.Path() / "company-ca.cer", der);
  // The same certificate twice in a row, as a file of several.
  WriteFile(dir.Path() / "two.cer", der + der);

  for (const std::string file : {"company-ca.cer", "two.cer"}) {
    SCOPED_TRACE(file);
    TNetHTTP client;
    client.SetConnectTimeout(10000);
    client.SetReadTimeout(10000);
    client.LoadTrustAnchors((dir.Path() / file).string());
    EXPECT_EQ(client.TrustAnchorsError(), "");
    TMemoryStream body;
    client.Get(HttpsUrl(server) + "version.txt", body);
    EXPECT_EQ(body.Text(), "7\n");
  }
}

TEST(TrustFileTest, BytesThatAreNeitherPemNorWholeDerCertificatesAreRefused) {
  TempDir dir("orvex-trust");
  const std::string der = AsText(TestCaAnchors().at(0));
  WriteFile(dir.Path() / "trailing.cer", der + "\n");
  WriteFile(dir.Path() / "cut.cer", der.substr(0, der.size() - 1));
  for (const std::string file : {"trailing.cer", "cut.cer"}) {
    TNetHTTP client;
    const std::string path = (dir.Path() / file).string();
    client.LoadTrustAnchors(path);
    EXPECT_EQ(client.TrustAnchorsError(), "No certificate in " + path);
  }
}

}  // namespace
}  // namespace orvex::test
