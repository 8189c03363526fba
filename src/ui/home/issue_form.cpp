#include "src/ui/home/issue_form.hpp"

#include "base/src/unicode.hpp"

namespace olvet::ui::home::issue_form {

FormValues form_values(const V3FormSeed& seed) {
  return FormValues{seed.title,
                    seed.category,
                    seed.status.empty() ? std::string("active") : seed.status,
                    seed.owner.value_or(""),
                    seed.labels,
                    seed.decisions,
                    seed.concrete_change,
                    seed.main_surface,
                    seed.proof_of_done,
                    seed.out_of_scope};
}

std::vector<std::string> toggle_decision(std::vector<std::string> decisions, std::string_view id) {
  for (auto it = decisions.begin(); it != decisions.end(); ++it) {
    if (*it == id) {
      decisions.erase(it);
      return decisions;
    }
  }
  decisions.emplace_back(id);
  return decisions;
}

std::vector<std::string> parse_labels(std::string_view labels) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at <= labels.size();) {
    std::size_t end = labels.find(',', at);
    if (end == std::string_view::npos) end = labels.size();
    const std::string_view piece = base::unicode::trim_view(labels.substr(at, end - at));
    if (!piece.empty()) out.emplace_back(piece);
    at = end + 1;
  }
  return out;
}

std::string compose_body(std::string_view concrete_change, std::string_view main_surface,
                         std::string_view proof_of_done, std::string_view out_of_scope) {
  std::string body = "**Concrete change:** ";
  body += concrete_change;
  body += "\n**Main surface:** ";
  body += main_surface;
  body += "\n**Proof of done:** ";
  body += proof_of_done;
  body += "\n**Out of scope:** ";
  body += out_of_scope;
  return body;
}

base::Result<V3FormSubmit> submission(const FormValues& values, const std::optional<std::string>& id) {
  using base::unicode::trim_view;
  const std::string_view title = trim_view(values.title);
  const std::string_view category = trim_view(values.category);
  const std::string_view change = trim_view(values.concrete_change);
  const std::string_view surface = trim_view(values.main_surface);
  const std::string_view proof = trim_view(values.proof_of_done);
  const std::string_view scope = trim_view(values.out_of_scope);
  if (title.empty()) return base::error("Title is required.");
  if (!id && category.empty()) return base::error("Category (id prefix) is required.");
  if (change.empty() || surface.empty() || proof.empty() || scope.empty()) {
    return base::error("All four scope-contract fields are required.");
  }
  if (values.decisions.empty()) return base::error("Link at least one governing decision.");
  V3FormSubmit out;
  out.id = id;
  out.title = std::string(title);
  out.category = std::string(category);
  out.status = values.status;
  if (!base::unicode::is_blank(values.owner)) out.owner = values.owner;
  out.labels = parse_labels(values.labels);
  out.decisions = values.decisions;
  out.body = compose_body(change, surface, proof, scope);
  return out;
}

}  // namespace olvet::ui::home::issue_form
