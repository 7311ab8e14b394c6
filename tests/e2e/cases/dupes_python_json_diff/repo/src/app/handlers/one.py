from src.app.base import Handler


class OneHandler(Handler):
    def handle(self, request):
        payload = request.json()
        if not payload.get("id"):
            return {"status": 400, "error": "missing id"}
        record = self.store.load(payload["id"])
        if record is None:
            return {"status": 404, "error": "not found"}
        record.update(payload)
        self.store.save(record)
        return {"status": 200, "id": record.id}

    def render(self, result):
        lines = []
        for key in sorted(result):
            value = result[key]
            if isinstance(value, list):
                value = ", ".join(str(item) for item in value)
            lines.append(key + ": " + str(value))
        header = "Result of " + self.name
        return "\n".join([header] + lines)
