#include "secret_eintraege.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <memory>

namespace vyn::test {

namespace {

GHashTable* attribute(const std::string& dienst, const std::string& konto, const std::optional<std::string>& schema) {
  GHashTable* tabelle = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(tabelle, g_strdup("service"), g_strdup(dienst.c_str()));
  g_hash_table_insert(tabelle, g_strdup("account"), g_strdup(konto.c_str()));
  if (schema) g_hash_table_insert(tabelle, g_strdup("xdg:schema"), g_strdup(schema->c_str()));
  return tabelle;
}

}  // namespace

bool wegwerfSchluesselbund() {
  const char* wert = std::getenv("VYN_TEST_SCHLUESSELBUND");
  return wert && std::string(wert) == "1";
}

std::vector<SecretEintrag> secretEintraege(const std::string& dienst, const std::string& konto,
                                           const std::optional<std::string>& schema) {
  std::vector<SecretEintrag> eintraege;
  SecretService* dienstObjekt = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
  if (!dienstObjekt) return eintraege;
  GHashTable* tabelle = attribute(dienst, konto, schema);
  GList* gefunden = secret_service_search_sync(
      dienstObjekt, nullptr, tabelle,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      nullptr);
  for (GList* l = gefunden; l; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    SecretEintrag eintrag;
    gchar* etikett = secret_item_get_label(item);
    eintrag.etikett = etikett ? etikett : "";
    g_free(etikett);
    if (SecretValue* wert = secret_item_get_secret(item)) {
      gsize laenge = 0;
      const gchar* daten = secret_value_get(wert, &laenge);
      eintrag.wert.assign(daten, laenge);
      secret_value_unref(wert);
    }
    eintraege.push_back(std::move(eintrag));
  }
  g_list_free_full(gefunden, g_object_unref);
  g_hash_table_unref(tabelle);
  g_object_unref(dienstObjekt);
  return eintraege;
}

bool secretRohSpeichern(const std::string& dienst, const std::string& konto, const std::string& bytes,
                        const std::optional<std::string>& schema, const std::string& etikett) {
  SecretService* dienstObjekt = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
  if (!dienstObjekt) return false;
  GHashTable* tabelle = attribute(dienst, konto, schema);
  SecretValue* wert = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  const gboolean ok = secret_service_store_sync(dienstObjekt, nullptr, tabelle, SECRET_COLLECTION_DEFAULT,
                                                etikett.c_str(), wert, nullptr, nullptr);
  secret_value_unref(wert);
  g_hash_table_unref(tabelle);
  g_object_unref(dienstObjekt);
  return ok;
}

}  // namespace vyn::test
