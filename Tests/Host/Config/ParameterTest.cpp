/*
 * Tests Parameter and Configurable together: a Parameter registers itself with the Configurable
 * passed to its constructor. It signals only real value changes, and its owner's
 * signalParametersChanged fires too. configure reads values from a Properties block and
 * configuration writes values, defaults, types and attributes back. The tests also cover copying
 * and assigning configurables, a Configurable that is not the first base, and parameters outliving
 * or dying before their owner.
 */
#include <gtest/gtest.h>

#include <Eigen/Core>

#include "Host/Config/Configurable.h"
#include "Host/Config/Parameter.h"
#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"

using namespace Kestrova;

namespace {

// The declaration order gives the integers 0, 1 and 2 that the stored texts are checked against.
enum class Method
{
	BSpline,
	MinVelNorm,
	MinVelJerk
};

// Six parameters in a fixed order; the tests rely on both the order and the count.
class Settings : public Configurable
{
public:
	Settings()
	{
		// The label, value list and EnumChoice type set here come back out in configuration.
		method.setLabel("Interpolation Method");
		method.setAttribute("values", "BSpline,MinVelNorm,MinVelJerk");
		method.setParamType(PropertiesDetail::EnumChoice);
	}

	Parameter<int> axis{this, "axis", 2};
	Parameter<double> speed{this, "speed", 50.0};
	Parameter<std::string> path{this, "path", ""};
	Parameter<Eigen::Vector3d> stiffness{this, "stiffness", Eigen::Vector3d(150, 150, 150)};
	Parameter<Method> method{this, "interpolationMethod", Method::MinVelNorm};
	Parameter<unsigned long> points{this, "numberOfPoints", 1};
};

/// A Configurable that is not the first base, as in the host's streams.
struct Named
{
	virtual ~Named() = default;
	std::string title = "stream";
};

class NamedSettings : public Named, public Settings
{
public:
	// A seventh parameter, added after the six inherited from Settings.
	Parameter<bool> enabled{this, "enabled", true};
};

/// Counts the emissions of a signal for as long as it lives.
struct EmissionCounter
{
	explicit EmissionCounter(Signal<>& signal)
		: connection(signal.connect([this] { ++count; }))
	{}
	// Disconnecting here keeps the signal from calling the lambda, which captures this, after the
	// counter is gone.
	~EmissionCounter() { connection->disconnect(); }

	int count = 0;
	std::shared_ptr<SignalConnection> connection;
};

}  // namespace

TEST(Parameter, SignalsOnlyRealChanges)
{
	Settings settings;
	EmissionCounter axisChanges(settings.axis.signalValueChanged);
	EmissionCounter anyChange(settings.signalParametersChanged);

	settings.axis.setValue(2);
	// Setting the current value, by setValue or by assignment, emits nothing.
	settings.axis = 2;
	EXPECT_EQ(axisChanges.count, 0);
	settings.axis = 1;
	EXPECT_EQ(axisChanges.count, 1);
	settings.axis.setValue(1);
	EXPECT_EQ(axisChanges.count, 1);

	Properties sameValue;
	sameValue.setParam("axis", 1);
	// A block holding the current value of 1 is no change either.
	settings.configure(&sameValue);
	EXPECT_EQ(axisChanges.count, 1) << "configuring the current value is no change";

	settings.stiffness = Eigen::Vector3d(150, 150, 150);
	settings.stiffness = Eigen::Vector3d(150, 150, 151);
	// Two assignments count as two because the first changes the constructed default
	// (150,150,150)? No: only the second differs, so the owner's count also includes the earlier
	// axis change from 2 to 1.
	EXPECT_EQ(anyChange.count, 2) << "the owner hears every change of its parameters";
}

TEST(Configurable, ConfigureTakesPresentKeysOnly)
{
	Settings settings;
	settings.path = "/robots";
	Properties block;
	// The integer 100 stored as text reads back as the double 100.0.
	block.setParam("speed", 100);  // an integer text read as a double
	block.setParam("interpolationMethod", 7);  // out of range, still taken
	block.setParam("axis", "sideways");  // does not fit: the value stays
	block.setParam("unrelated", 1);

	Log::ScopedCapture capture(Log::Debug);
	settings.configure(&block);
	// A null block is accepted and changes nothing.
	settings.configure(nullptr);
	EXPECT_EQ(settings.speed.value(), 100.0);
	EXPECT_EQ(static_cast<int>(settings.method.value()), 7);
	EXPECT_EQ(settings.axis.value(), 2);
	EXPECT_EQ(settings.path.value(), "/robots") << "absent keys leave values unchanged";
	EXPECT_TRUE(capture->contains(Log::Warning, "Parameter",
		"The value \"sideways\" of parameter \"axis\" does not fit its type; it keeps its current value"));

	// configureDefaults resets every parameter to its declared default, including the out-of-range
	// enum value.
	settings.configureDefaults();
	EXPECT_EQ(settings.speed.value(), 50.0);
	EXPECT_EQ(settings.method.value(), Method::MinVelNorm);
	EXPECT_EQ(settings.path.value(), "");
}

TEST(Configurable, ConfigurationWritesValuesDefaultsAndDescriptions)
{
	Settings settings;
	settings.method = Method::MinVelJerk;
	Properties block("out");
	settings.configuration(&block);
	settings.configuration(nullptr);

	// Parameters are written in declaration order.
	EXPECT_EQ(block.paramNames(),
		(std::vector<std::string>{"axis", "speed", "path", "stiffness", "interpolationMethod", "numberOfPoints"}));
	std::string text;
	block.param("interpolationMethod", text);
	EXPECT_EQ(text, "2") << "enumerations are stored as their integer";
	block.paramDefault("interpolationMethod", text);
	// The default, MinVelNorm, is written as its integer 1.
	EXPECT_EQ(text, "1");
	EXPECT_EQ(block.paramType("interpolationMethod"), PropertiesDetail::EnumChoice);
	EXPECT_EQ(block.paramAttributes("interpolationMethod"),
		(Properties::Attributes{{"label", "Interpolation Method"}, {"values", "BSpline,MinVelNorm,MinVelJerk"}}));
	block.param("stiffness", text);
	// Vectors are written as their components, each followed by a space.
	EXPECT_EQ(text, "150 150 150 ");

	Settings other;
	// Reading the written block into a fresh object restores the enum from its integer.
	other.configure(&block);
	EXPECT_EQ(other.method.value(), Method::MinVelJerk);
}

TEST(Configurable, CopiesOwnTheirParameters)
{
	Settings original;
	original.axis = 0;
	original.method.setAttribute("hidden", "true");

	Settings copy(original);
	// The copy registers its own parameters, in the same order, with itself as owner rather than
	// the original.
	ASSERT_EQ(copy.parameters().size(), original.parameters().size());
	for (size_t i = 0; i < copy.parameters().size(); ++i)
	{
		EXPECT_EQ(copy.parameters()[i]->owner(), &copy);
		EXPECT_EQ(copy.parameters()[i]->name(), original.parameters()[i]->name()) << "declaration order is kept";
	}
	EXPECT_EQ(copy.parameters()[0], &copy.axis);
	EXPECT_EQ(copy.axis.value(), 0);
	EXPECT_EQ(copy.method.attribute("hidden"), "true");

	copy.axis = 1;
	EXPECT_EQ(original.axis.value(), 0) << "a copy is independent";

	NamedSettings named;
	named.enabled = false;
	auto namedCopy = std::make_unique<NamedSettings>(named);
	// Six parameters from Settings plus enabled; the non-first base still collects them.
	ASSERT_EQ(namedCopy->parameters().size(), 7u);
	EXPECT_EQ(namedCopy->parameters().back(), &namedCopy->enabled);
	EXPECT_FALSE(namedCopy->enabled.value());
	Properties block;
	copy.configuration(&block);
	int axis = -1;
	block.param("axis", axis);
	EXPECT_EQ(axis, 1);

	// Copy assignment through the Configurable part copies values by name.
	Settings target;
	EmissionCounter changes(target.axis.signalValueChanged);
	// Assignment through the base copies values by name. The target's axis goes from 2 to 0, one
	// emission, and no parameter is added.
	static_cast<Configurable&>(target) = original;
	EXPECT_EQ(target.axis.value(), 0);
	EXPECT_EQ(changes.count, 1);
	EXPECT_EQ(target.parameters().size(), 6u);
}

TEST(Configurable, RegistrationFollowsLifetimes)
{
	auto owner = std::make_unique<Configurable>();
	// Created by the test, registered with owner, and outliving it below.
	auto standalone = std::make_unique<Parameter<int>>(owner.get(), "k", 1);
	{
		Parameter<double> scoped(owner.get(), "scoped", 1.0);
		EXPECT_EQ(owner->parameters().size(), 2u);
		EXPECT_EQ(owner->parameter("scoped"), &scoped);
	}
	EXPECT_EQ(owner->parameters().size(), 1u) << "a destroyed parameter unregisters itself";

	// A copy constructed from a parameter has no owner.
	Parameter<int> loose(*standalone);
	EXPECT_EQ(loose.owner(), nullptr) << "a copy made on its own is not registered anywhere";
	EXPECT_EQ(owner->parameters().size(), 1u);

	owner.reset();
	EXPECT_EQ(standalone->owner(), nullptr) << "the owner's end detaches its parameters";
	// Setting a value after the owner is gone must not reach the destroyed owner.
	standalone->setValue(5);
}
