#include "shell/ipc.h"

#include "web/percent.h"

namespace vostrel::shell {
namespace {

const std::string* header(const IpcRequest& request, std::string_view name) {
  auto it = request.headers.find(std::string(name));
  return it == request.headers.end() ? nullptr : &it->second;
}

bool is_json_content_type(const std::string* content_type) {
  if (content_type == nullptr) return false;
  std::string_view type = *content_type;
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return type == "application/json";
}

}  // namespace

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<IpcCall> decode_ipc_request(const IpcRequest& request) {
  if (request.webview_label.empty()) return err("request from an unregistered web view");
  if (request.method != "POST") return err("IPC request is not a POST");

  const std::string* origin = header(request, "origin");
  if (origin == nullptr || origin->empty()) return err("IPC request without an Origin");
  if (*origin == "null") return err("IPC request from an opaque origin");
  auto caller = web::Url::parse(*origin);
  if (!caller.ok()) return err("IPC request with an unreadable Origin");

  auto target = web::Url::parse(request.uri);
  if (!target.ok() || target->scheme() != kIpcScheme || target->host() != kLocalHost ||
      target->port().has_value() || target->query().has_value()) {
    return err("IPC request to an unknown address");
  }
  std::string_view path = target->path();
  if (path.size() < 2 || path.front() != '/' || path.find('/', 1) != std::string_view::npos) {
    return err("IPC request without a command");
  }
  std::string command = web::percent_decode_bytes(path.substr(1));

  context::CommandArguments payload = context::RawBytes{request.body};
  if (is_json_content_type(header(request, "content-type"))) {
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("args")) {
      return err("IPC request with a malformed body");
    }
    payload = std::move(body["args"]);
  }

  const std::string* key = header(request, kInvokeKeyHeader);
  return IpcCall{
      std::move(command), std::move(caller).value(), *origin, key == nullptr ? std::string() : *key,
      std::move(payload), request.webview_label};
}

IpcResponse ipc_answer(const std::string& accepted_origin, bool resolved,
                       const nlohmann::json& value) {
  IpcResponse response;
  response.status = 200;
  response.content_type = "application/json";
  response.headers["Access-Control-Allow-Origin"] = accepted_origin;
  response.headers["Vary"] = "Origin";
  response.headers["Cache-Control"] = "no-store";
  nlohmann::json envelope = nlohmann::json::object();
  envelope["ok"] = resolved;
  envelope[resolved ? "value" : "error"] = value;
  response.body = to_json_text(envelope);
  return response;
}

IpcResponse ipc_no_answer() {
  IpcResponse response;
  response.status = 403;
  response.headers["Cache-Control"] = "no-store";
  return response;
}

}  // namespace vostrel::shell
