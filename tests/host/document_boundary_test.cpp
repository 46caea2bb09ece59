// How a window's document replacement is told from the engine's report and the page's own
// token, whichever comes first.
#include "host/document_boundary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace quarn::host {
namespace {

// Steps: "r" the engine reports a new document (answered "forget" or "keep"); "mN" a
// message naming token N (answered "current", "replaces" or "stale").
std::string play(const std::string& steps) {
  DocumentBoundary boundary;
  std::istringstream in(steps);
  std::string step;
  std::string answers;
  while (in >> step) {
    if (!answers.empty()) answers += ' ';
    if (step == "r") {
      answers += boundary.engine_reported() ? "forget" : "keep";
      continue;
    }
    switch (boundary.message(std::stoull(step.substr(1)))) {
      case DocumentBoundary::Message::Current:
        answers += "current";
        break;
      case DocumentBoundary::Message::Replaces:
        answers += "replaces";
        break;
      case DocumentBoundary::Message::Stale:
        answers += "stale";
        break;
    }
  }
  return answers;
}

TEST(DocumentBoundary, EachReplacementIsForgottenOnceWhicheverReportComesFirst) {
  struct Case {
    const char* what;
    const char* steps;
    const char* answers;
  };
  const Case cases[] = {
      {"the engine reports each document before it speaks (WebKitGTK)", "r m1 m1 r m2 m2",
       "forget current current forget current current"},
      {"each document speaks before the engine reports it", "m1 r m1 m2 r m2",
       "replaces keep current replaces keep current"},
      {"the first document reported late, the second early", "m1 r r m2 m2", "replaces keep forget current current"},
      {"two documents speak before either is reported", "m1 m2 r r m2", "replaces replaces keep keep current"},
      {"the page's process ends, then the reload speaks", "r m1 r r m2", "forget current forget forget current"},
      {"a replaced document speaks late", "r m1 r m2 m1 m2", "forget current forget current stale current"},
      {"a replaced document speaks after its successor announced itself", "r m1 m2 m1 r m2",
       "forget current replaces stale keep current"},
      {"a document replaced before it spoke", "r r m2 m2", "forget forget current current"},
  };
  for (const Case& c : cases) EXPECT_EQ(play(c.steps), c.answers) << c.what << ": " << c.steps;
}

TEST(DocumentBoundary, AReplacedDocumentStaysStaleAfterManyMore) {
  std::string steps = "r m1";
  for (int token = 2; token <= 17; ++token) steps += " r m" + std::to_string(token);
  steps += " m17 m2";  // 2 is among the last sixteen replaced
  std::string answers = play(steps);
  EXPECT_EQ(answers.substr(answers.size() - std::string("current stale").size()), "current stale");
}

}  // namespace
}  // namespace quarn::host
