#pragma once

#include <string>
#include <vector>

#include "Host/Signals/Signal.h"

namespace Kestrova {

class ParameterBase;
class Properties;

/// An object whose settings are named parameters (Parameter<T>) that it reads
/// from and writes to Properties blocks by name.
///
/// Copying: a class deriving from Configurable with Parameter members can be
/// copy-constructed member-wise (the compiler's copy constructor): each copied
/// member registers with the new object, in declaration order, as long as it
/// lies at the same place in the new object as its source does in the old one.
/// Parameters held elsewhere (on the heap) are not carried over; the deriving
/// class registers its own. Copy assignment of the Configurable part copies the
/// values of the parameters whose names both sides have.
///
/// Used on one thread at a time (usually the main thread); no locks.
class Configurable
{
public:
	Configurable() = default;
	Configurable(const Configurable& other);
	Configurable& operator=(const Configurable& other);

	/// Every registered parameter whose name the block holds takes its value;
	/// the others keep theirs. A null block changes nothing.
	virtual void configure(const Properties* properties);
	/// Writes every registered parameter (value, default, type, attributes), in
	/// registration order. A null block is ignored.
	virtual void configuration(Properties* properties) const;
	/// Sets every registered parameter to its default.
	virtual void configureDefaults();
	/// Detaches the parameters still registered; they outlive it unowned.
	virtual ~Configurable();

	/// Adds a parameter at the end of the list, taking it from a previous owner.
	/// Null and already registered parameters are ignored.
	void registerParameter(ParameterBase* parameter);
	void unregisterParameter(ParameterBase* parameter);
	const std::vector<ParameterBase*>& parameters() const { return m_parameters; }
	/// The first registered parameter of that name, or null.
	ParameterBase* parameter(const std::string& name) const;

	/// Emitted after any registered parameter changed its value; deriving classes
	/// may emit it for other changes of their configuration as well.
	Signal<> signalParametersChanged;

private:
	friend class ParameterBase;
	/// The Configurable under copy construction on this thread that the copied
	/// parameter belongs to, or null.
	static Configurable* ownerOfCopy(const ParameterBase& source, const ParameterBase& copy);

	std::vector<ParameterBase*> m_parameters;
};

}  // namespace Kestrova
