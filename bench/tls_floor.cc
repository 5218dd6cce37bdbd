// The floor of the install's memory: a program that only loads libcurl and
// its TLS stack and makes the one request the install makes to the gateway,
// throwing the answer away. Prints nothing; exits 1 when the request fails.
//   tls_floor BASE KEY
#include <curl/curl.h>

#include <string>

namespace {

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return 1;
  const std::string url = std::string(argv[1]) + "/v1/models";
  const std::string auth = std::string("Authorization: Bearer ") + argv[2];
  curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  return code == CURLE_OK && status == 200 ? 0 : 1;
}
