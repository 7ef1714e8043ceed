/*
 * Exercises the error model: error objects, the ErrorFrontEnd wrapper that owns one, the |
 * operator that joins errors into one list, ErrorException built from a caught exception, and
 * conversion of errors into Utils::Expected results. CountingError adds each handle() call to a
 * shared counter. This lets the tests see that handling happens when an error is wrapped into a
 * front end or result, and not when those are copied, moved or assigned. Helpers build
 * SimpleErrorMessage and ErrorException values, and the tests check messages, domains, ids,
 * equality and the independence of copies.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Host/Core/Expected.h"
#include "Source/Common/ErrorComposition.h"
#include "Source/Common/ErrorException.h"
#include "Source/Common/ErrorFrontEnd.h"
#include "Source/Common/ErrorInheritanceHelper.h"
#include "Source/Common/ErrorInterface.h"
#include "Source/Common/SimpleErrorMessage.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

/// Counts handle() calls over an error and all its clones.
class CountingError : public ErrorInheritanceHelper<CountingError, ErrorInterface>
{
public:
	// The counter is held through a shared_ptr, so copies of this error add to the same int and
	// the test can count handle() calls across all of them.
	explicit CountingError(std::shared_ptr<int> handled)
		: m_handled(std::move(handled))
	{}
	void handle() override { ++*m_handled; }
	std::string domain() const override { return "Counting"; }
	int id() const override { return 7; }
	std::string message() const override { return "counted"; }

private:
	std::shared_ptr<int> m_handled;
};

// __FILE__ and __LINE__ expand here, so every message built through this helper records the
// helper's own location, not the caller's.
SimpleErrorMessage simple(const std::string& text)
{
	return SimpleErrorMessage(text, __FILE__, __LINE__);
}

// Runs thrower and wraps whatever it throws, of any type, into an ErrorException through
// std::current_exception. A thrower that returns normally ends in std::logic_error, so every
// ErrorException returned holds a real exception.
ErrorException exceptionFrom(const std::function<void()>& thrower)
{
	try
	{
		thrower();
	}
	catch (...)
	{
		return ErrorException(std::current_exception());
	}
	throw std::logic_error("the thrower did not throw");
}

// A thrown type that is neither a primitive, a std::exception, a std::string nor a C string; it
// reaches the "Unknown Exception" text.
struct UnrelatedThrowable
{};

// Returns a SimpleErrorMessage where an Expected is declared, relying on the implicit conversion
// of an error object into the error side of the result.
Utils::Expected<Eigen::VectorXd, ErrorFrontEnd> coriolisThatFails()
{
	return SimpleErrorMessage("FrankaRunner: can't compute Coriolis forces", __FILE__, __LINE__);
}

// Shows both ways to fill a result: an explicit makeUnexpected over a front end for negative
// input, and a plain double for the value, so halfOf(3) gives 1.5.
Utils::Expected<double, ErrorFrontEnd> halfOf(double value)
{
	if (value < 0)
		return Utils::makeUnexpected(ErrorFrontEnd(std::make_unique<SimpleErrorMessage>("negative", __FILE__, __LINE__)));
	return value / 2;
}

}  // namespace

// Each case names an action and the total number of handle() calls it must cause. Plain error
// objects, joins of error objects and clones cause none. Anything that puts an error into a front
// end or a result causes exactly one, however that holder is later copied, moved or assigned.
TEST(ErrorModel, HandleRunsOnceForEachWrappedErrorAndNeverForCopies)
{
	struct Case
	{
		std::string what;
		std::function<void(std::shared_ptr<int>)> action;
		int expectedHandles;
	};
	auto wrap = [](std::shared_ptr<int> counter) { return ErrorFrontEnd(std::make_unique<CountingError>(counter)); };
	std::vector<Case> cases = {
		{"making an error object", [](auto counter) { CountingError error(counter); }, 0},
		{"wrapping through the owning constructor", [&](auto counter) { wrap(counter); }, 1},
		{"copy construction",
			[&](auto counter) {
				auto a = wrap(counter);
				ErrorFrontEnd b(a);
			},
			1},
		{"copy assignment",
			[&](auto counter) {
				auto a = wrap(counter);
				auto b = ErrorFrontEnd(std::make_unique<SimpleErrorMessage>(simple("x")));
				b = a;
			},
			1},
		{"move construction and assignment",
			[&](auto counter) {
				auto a = wrap(counter);
				ErrorFrontEnd b(std::move(a));
				a = std::move(b);
			},
			1},
		{"joining a front end",
			[&](auto counter) {
				// Only this wrap handles; joining a second CountingError onto the front end adds
				// it to the list without another handle() call, so the total stays 1.
				auto a = wrap(counter);
				auto joined = a | simple("y");
				(void)(joined | CountingError(counter));
			},
			1},
		{"joining error objects",
			[](auto counter) {
				auto composition = CountingError(counter) | CountingError(counter);
				(void)composition;
			},
			0},
		{"cloning",
			[](auto counter) {
				CountingError error(counter);
				auto copy = error.clone();
			},
			0},
		{"converting an error object into a result",
			[](auto counter) { Utils::Expected<int, ErrorFrontEnd> result = CountingError(counter); }, 1},
		{"copying and moving a result",
			[](auto counter) {
				Utils::Expected<int, ErrorFrontEnd> result = CountingError(counter);
				auto copy = result;
				auto moved = std::move(copy);
				result = moved;
			},
			1},
	};
	for (const auto& c : cases)
	{
		// A fresh counter per case keeps counts from one case out of the next.
		auto counter = std::make_shared<int>(0);
		c.action(counter);
		EXPECT_EQ(*counter, c.expectedHandles) << c.what;
	}
}

// A SimpleErrorMessage reports a fixed domain and id 0, and its clone keeps text, file and line.
// An ErrorException words its message by the thrown value's type; for example, throw 1.5 gives the
// double printed with six decimals.
TEST(ErrorModel, SimpleAndExceptionErrorsDescribeThemselves)
{
	SimpleErrorMessage message("joint limit exceeded", "Solver.cpp", 42);
	EXPECT_EQ(message.domain(), "Simple Error Message");
	EXPECT_EQ(message.id(), 0);
	EXPECT_EQ(message.message(), "joint limit exceeded");
	auto clone = message.clone();
	EXPECT_EQ(clone->message(), "joint limit exceeded");
	EXPECT_EQ(clone->file(), "Solver.cpp");
	EXPECT_EQ(clone->line(), 42);

	struct Case
	{
		std::function<void()> thrower;
		std::string expectedMessage;
	};
	std::vector<Case> cases = {
		{[] { throw 42; }, "Primitive type exception with value: 42"},
		{[] { throw 1.5; }, "Primitive type exception with value: 1.500000"},
		{[] { throw std::runtime_error("socket closed"); }, "socket closed"},
		{[] { throw std::string("parser failed"); }, "parser failed"},
		{[] { throw "plain text"; }, "plain text"},
		{[] { throw UnrelatedThrowable(); }, "Unknown Exception"},
	};
	for (const auto& c : cases)
	{
		ErrorException error = exceptionFrom(c.thrower);
		EXPECT_EQ(error.message(), c.expectedMessage);
		EXPECT_EQ(error.domain(), "Exception Error");
		EXPECT_EQ(error.id(), 0);
		// The clone must carry the same message, so the text survives copying.
		EXPECT_EQ(error.clone()->message(), c.expectedMessage);
	}
}

// Joining flattens: (A|B) | (C|exception) becomes one list of four rather than a nested pair. The
// single-error accessors message() and domain() answer for the last entry, here the exception.
TEST(ErrorModel, JoiningGivesOneFlatListThatAnswersForItsLastError)
{
	auto ab = simple("A") | simple("B");
	EXPECT_EQ(ab.message(), "B");
	EXPECT_EQ(ab.messages(), (std::vector<std::string>{"A", "B"}));

	auto abcd = ab | (simple("C") | exceptionFrom([] { throw 3; }));
	EXPECT_EQ(abcd.messages(), (std::vector<std::string>{"A", "B", "C", "Primitive type exception with value: 3"}));
	EXPECT_EQ(abcd.domains(),
		(std::vector<std::string>{"Simple Error Message", "Simple Error Message", "Simple Error Message", "Exception Error"}));
	EXPECT_EQ(abcd.ids(), (std::vector<int>{0, 0, 0, 0}));
	EXPECT_EQ(abcd.domain(), "Exception Error");
	EXPECT_EQ(ab.messages().size(), 2u) << "joining leaves its operands unchanged";

	// Wrapping a composition in a front end and joining onto it still flattens, giving A, B, C, D.
	ErrorFrontEnd front(std::make_unique<ErrorComposition>(ab));
	ErrorFrontEnd joined = front | (simple("C") | simple("D"));
	EXPECT_EQ(joined.messages(), (std::vector<std::string>{"A", "B", "C", "D"}));
	EXPECT_EQ(joined.message(), "D");

	// A front end holding a single error reports one-element lists, and joining onto it appends.
	ErrorFrontEnd single(std::make_unique<SimpleErrorMessage>(simple("only")));
	EXPECT_EQ(single.messages(), std::vector<std::string>{"only"});
	EXPECT_EQ(single.domains(), std::vector<std::string>{"Simple Error Message"});
	EXPECT_EQ(single.ids(), std::vector<int>{0});
	EXPECT_EQ((single | simple("next")).messages(), (std::vector<std::string>{"only", "next"}));
}

// Text is ignored: two simple messages with different text are equal, while a simple message and
// an exception, both with id 0, differ by domain.
TEST(ErrorModel, FrontEndsCompareByDomainAndIdOnly)
{
	ErrorFrontEnd first(std::make_unique<SimpleErrorMessage>(simple("one text")));
	ErrorFrontEnd second(std::make_unique<SimpleErrorMessage>(simple("another text")));
	ErrorFrontEnd exception(std::make_unique<ErrorException>(exceptionFrom([] { throw 0; })));
	EXPECT_TRUE(first == second);
	EXPECT_FALSE(first == exception);
	EXPECT_TRUE(first == simple("third"));
	EXPECT_TRUE(first != exceptionFrom([] { throw 0; }));
}

// Self-assignment must keep the very same held object, while copy construction and copy assignment
// each give the target its own object.
TEST(ErrorModel, CopiesAreIndependentAndSelfAssignmentKeepsTheError)
{
	ErrorFrontEnd original(std::make_unique<SimpleErrorMessage>(simple("kept")));
	const ErrorInterface* held = original.error();
	auto& alias = original;
	original = alias;
	EXPECT_EQ(original.error(), held);
	EXPECT_EQ(original.message(), "kept");

	ErrorFrontEnd copy(original);
	EXPECT_NE(copy.error(), original.error());
	ErrorFrontEnd target(std::make_unique<SimpleErrorMessage>(simple("replaced")));
	target = copy;
	EXPECT_EQ(target.message(), "kept");
	EXPECT_NE(target.error(), copy.error());

	ErrorFrontEnd moved(std::move(copy));
	// A moved-from front end holds a null error but can still take an assignment afterwards.
	EXPECT_EQ(copy.error(), nullptr);
	EXPECT_EQ(moved.message(), "kept");
	copy = moved;
	EXPECT_EQ(copy.message(), "kept");
}

// The implicit conversion and makeUnexpected both yield a result whose error keeps the original
// domain, id and text.
TEST(ErrorModel, AnErrorObjectConvertsIntoAnErrorResult)
{
	auto result = coriolisThatFails();
	ASSERT_FALSE(result.hasValue());
	EXPECT_EQ(result.error().domain(), "Simple Error Message");
	EXPECT_EQ(result.error().id(), 0);
	EXPECT_EQ(result.error().message(), "FrankaRunner: can't compute Coriolis forces");

	EXPECT_EQ(halfOf(3).value(), 1.5);
	EXPECT_EQ(halfOf(-1).error().message(), "negative");
}
