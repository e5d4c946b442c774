#include "ocr_win/ocr_win.h"
#include "platform/tesseract/tesseract_ocr.h"

namespace toravel {

OcrEngineHost& process_ocr_engine_host() {
  // Never destroyed: the name-read and blocking-job threads may still use it at exit.
  static auto* factory = new platform::TesseractOcrFactory();
  static auto* host = new OcrEngineHost(*factory);
  return *host;
}

}  // namespace toravel
