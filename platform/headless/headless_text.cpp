/*
 * Sets up text lookup by pointing installTextTable at the assets folder.
 */
#include "platform/headless/headless_services.hpp"
#include "platform/services/text_table.hpp"

namespace dolvik {

void installHeadlessText(Engine& engine, const HeadlessPlatform::Options& options) {
  installTextTable(engine, options.assetsDir);
}

}  // namespace dolvik
