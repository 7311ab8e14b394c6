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
