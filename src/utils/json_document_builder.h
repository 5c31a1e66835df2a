#pragma once
// Builds the document of a JSON text from the events of nlohmann's SAX parser, in time linear in the
// text: the parser's own document builder inserts each member of an ordered_json object by
// searching the members before it, which makes an object of n keys cost n² (155,000 keys: minutes).
// Used by utils/json_text only; one builder reads one text.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// Texts put in place of the values that strict JSON cannot spell, each absent from the text read:
// they stand for NaN, Infinity, -Infinity, and for a value to leave out (`drop`).
struct JsonValueMarkers {
  std::string nan;
  std::string inf;
  std::string neg_inf;
  std::string drop;
};

class JsonDocumentBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // `markers`: the texts to turn back into the values they stand for (none: every text is a text).
  // `max_depth`: the deepest nesting of arrays and objects read (the top level is the first level);
  // one deeper ends the reading as an error, or with `salvage` is left out as a dropped value is.
  JsonDocumentBuilder(const JsonValueMarkers* markers, int max_depth, bool salvage);
  ~JsonDocumentBuilder();
  JsonDocumentBuilder(const JsonDocumentBuilder&) = delete;
  JsonDocumentBuilder& operator=(const JsonDocumentBuilder&) = delete;

  // The document read, handed over once the parser is done: none after an error, or when the whole
  // document was one dropped value.
  std::optional<Json> document();
  // Why the reading failed (empty while it has not).
  const std::string& error() const { return error_; }
  // A value was left out: dropped where a marker stood, or nested too deep.
  bool left_out_values() const { return left_out_; }
  // How many places of the objects' key indexes were looked at to place their keys: about one
  // or two a key, whatever the keys are (tests hold the reading to that).
  std::size_t key_probes() const { return key_probes_; }

  // The parser's events. A dropped value leaves its member out of an object, holds null in its
  // place in an array (so the elements after it keep their positions); of a key that occurs twice
  // in one object the last value counts, at the position of the first.
  bool null();
  bool boolean(bool value);
  bool number_integer(number_integer_t value);
  bool number_unsigned(number_unsigned_t value);
  bool number_float(number_float_t value, const string_t& text);
  bool string(string_t& value);
  bool binary(binary_t& value);
  bool start_object(std::size_t elements);
  bool key(string_t& key);
  bool end_object();
  bool start_array(std::size_t elements);
  bool end_array();
  bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& error);

 private:
  // An array or object being filled, and where each key of an object sits (defined with the
  // builder's code).
  struct Open;
  class KeyPositions;

  // Puts `value` where the next value goes and returns it there.
  Json* place(Json value);
  // Places `value` unless it lies inside a value too deep to keep.
  bool add(Json value);
  bool drop();
  bool open(Json container);
  bool close();

  const JsonValueMarkers* markers_;
  int max_depth_;
  bool salvage_;

  Json root_;
  bool root_dropped_ = false;
  std::vector<Open> open_;
  Json* member_ = nullptr;    // the value slot of the object member whose key came last
  std::size_t skipped_ = 0;   // arrays and objects open inside a value too deep to keep
  bool left_out_ = false;
  std::size_t key_probes_ = 0;
  std::string error_;
};

}  // namespace brilvane
