#pragma once

#include <exception>
#include <future>
#include <memory>
#include <string>

#include "Host/Algorithms/StreamAlgorithm.h"
#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"

namespace Kestrova {

/// What the stream-creating algorithms remember of their configuration: a copy
/// of the last properties (handed to the stream they make) and whether the
/// stream is opened and started.
class StreamCreationSettings
{
public:
	StreamCreationSettings(bool open, bool start)
		: m_open(open)
		, m_start(start)
	{
	}

	/// Keeps a copy of the block, passes it to an existing stream and reads the
	/// open and start flags ("open", "autoOpen", "connect"; "start", "autoStart").
	void configure(const Properties& properties, Stream* stream)
	{
		m_stored = std::make_unique<Properties>();
		m_stored->copyFrom(properties);
		if (stream)
			stream->configure(&properties);
		readFirstFlag(properties, {"open", "autoOpen", "connect"}, m_open);
		readFirstFlag(properties, {"start", "autoStart"}, m_start);
	}

	/// The stream's configuration when there is a stream, else the stored copy.
	void configuration(Properties& properties, const Stream* stream) const
	{
		if (stream)
			stream->configuration(&properties);
		else if (m_stored)
			properties.copyFrom(*m_stored);
	}

	void applyTo(Stream& stream) const
	{
		if (m_stored)
			stream.configure(m_stored.get());
	}

	bool open() const { return m_open; }
	bool start() const { return m_start; }

private:
	static void readFirstFlag(const Properties& properties, std::initializer_list<const char*> keys, bool& value)
	{
		for (const char* key : keys)
			if (properties.hasParam(key))
			{
				properties.param(key, value);
				return;
			}
	}

	std::unique_ptr<Properties> m_stored;
	bool m_open;
	bool m_start;
};

/// Names of the streams the stream-creating algorithms make.
template <typename T>
struct StreamCreationName;

/// Makes a stream of type T from the algorithm's input data, configures it,
/// opens it and (by default) starts it. The algorithm never destroys the stream:
/// the host takes it as the algorithm's output.
template <typename T, bool fromInputs, bool openByDefault, bool startByDefault>
class CreateStreamAlgorithm : public StreamAlgorithm
{
public:
	explicit CreateStreamAlgorithm(const DataList& inputs)
		: m_inputs(inputs)
	{
	}

	Stream* stream() const override { return m_stream; }
	void resetStream() override { m_stream = nullptr; }

	void compute() override
	{
		try
		{
			DataList inputs = m_inputs;
			m_stream = new T(inputs, StreamCreationName<T>::value);
			m_settings.applyTo(*m_stream);
			if (!m_settings.open())
			{
				setStatus(Success);
				return;
			}
			bool opened = m_stream->openAsync().get();
			if (!m_settings.start())
			{
				setStatus(opened ? Success : Error);
				return;
			}
			setStatus(opened && m_stream->start() ? Success : Error);
		}
		catch (const std::exception& e)
		{
			Log::log(Log::Error, "", std::string("Could not instantiate a new Stream: ") + e.what(), "", -1);
			m_stream = nullptr;
			setStatus(Error);
		}
	}

	void configure(const Properties* properties) override
	{
		if (properties)
			m_settings.configure(*properties, m_stream);
	}

	void configuration(Properties* properties) const override
	{
		if (properties)
			m_settings.configuration(*properties, m_stream);
	}

private:
	T* m_stream = nullptr;
	DataList m_inputs;
	StreamCreationSettings m_settings{openByDefault, startByDefault};
};

/// Makes a stream of type T from nothing (an input device), as an IO algorithm.
template <typename T, bool openByDefault, bool startByDefault>
class CreateStreamIoAlgorithm : public StreamIoAlgorithm
{
public:
	CreateStreamIoAlgorithm() = default;
	~CreateStreamIoAlgorithm() override { resetStream(); }

	Stream* stream() const override { return m_stream; }

	void resetStream() override
	{
		if (!streamHandedOut() && m_stream)
			delete m_stream;
		m_stream = nullptr;
		setStreamHandedOut(false);
	}

	void compute() override { setStream(new T(StreamCreationName<T>::value)); }

	void setStream(T* stream)
	{
		try
		{
			resetStream();
			if (!stream)
			{
				m_stream = nullptr;
				setStatus(Error);
				return;
			}
			m_stream = stream;
			m_settings.applyTo(*m_stream);
			if (!m_settings.open())
			{
				setStatus(Success);
				return;
			}
			bool opened = m_stream->openAsync().get();
			if (!m_settings.start())
			{
				setStatus(opened ? Success : Error);
				return;
			}
			setStatus(opened && m_stream->startAsync().get() ? Success : Error);
		}
		catch (const std::exception& e)
		{
			Log::log(Log::Error, "CreateStreamIoAlgorithm", std::string("Could not instantiate a new Stream: ") + e.what(), "", -1);
			m_stream = nullptr;
			setStatus(Error);
		}
	}

	void configure(const Properties* properties) override
	{
		if (properties)
			m_settings.configure(*properties, m_stream);
	}

	void configuration(Properties* properties) const override
	{
		if (properties)
			m_settings.configuration(*properties, m_stream);
	}

private:
	T* m_stream = nullptr;
	StreamCreationSettings m_settings{openByDefault, startByDefault};
};

}  // namespace Kestrova
