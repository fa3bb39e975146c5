#include "render/cache/input_source.h"

namespace Cache {
namespace {

InputSource* installed = nullptr;

} // namespace

void setInputSource(InputSource* source) { installed = source; }

InputSource* inputSource() { return installed; }

} // namespace Cache
