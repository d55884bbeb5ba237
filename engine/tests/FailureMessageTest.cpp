/*
 * Runs a table of exceptions through MessageOf and checks the text and the flag it returns for
 * each. A Failure keeps its own words; the standard exceptions listed all give the same system
 * resources message.
 */
#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "engine/base/Failure.h"
#include "engine/base/Messages.h"

namespace pivex::engine {
namespace {

// What both fronts show of an exception: a failure's own message, one text
// for memory and for anything else the system refused.
TEST(FailureMessage, EveryExceptionHasTheMessageBothFrontsShow) {
  struct Case {
    // Holding the exception as a pointer lets unrelated types share one table without a throw and
    // catch for each.
    std::exception_ptr caught;
    std::string text;
    // Expected to be true only for a failure made by NamingItsPicture, whose text already starts
    // with the picture's name.
    bool namesItsPicture;
  };
  const Case cases[] = {
      {std::make_exception_ptr(Failure("Image bitmap incorrecte")), "Image bitmap incorrecte",
       false},
      {std::make_exception_ptr(Failure::NamingItsPicture("A.bmp : Largeur négative : -1")),
       "A.bmp : Largeur négative : -1", true},
      {std::make_exception_ptr(std::bad_alloc()), messages::kSystemResources, false},
      {std::make_exception_ptr(std::bad_array_new_length()), messages::kSystemResources, false},
      {std::make_exception_ptr(
           std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
       messages::kSystemResources, false},
      {std::make_exception_ptr(std::exception()), messages::kSystemResources, false},
  };
  for (const Case& c : cases) {
    const FailureMessage message = MessageOf(c.caught);
    EXPECT_EQ(message.text, c.text);
    EXPECT_EQ(message.namesItsPicture, c.namesItsPicture) << c.text;
  }
  // The table compares with the constant itself, so only this line pins its wording.
  EXPECT_EQ(std::string(messages::kSystemResources), "Ressources système insuffisantes");
}

}  // namespace
}  // namespace pivex::engine
